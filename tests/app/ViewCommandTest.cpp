// `tessel view` as a program: exit status and error lines for bad use, unreadable photos and a
// display without OpenGL.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "tests/app/QtTestEnvironment.h"

namespace {

// A status of -1 means that the command could not be started or did not exit normally; it equals
// no status the cases expect.
struct ProgramRun {
    int status = -1;
    std::string output;  // standard error and standard output together
};

ProgramRun runTessel(const std::string& arguments, const std::string& environment = {}) {
    // The shell reads the whole line, so arguments may carry their own quotes, as 'inv:=' does,
    // and environment goes in front as a command prefix such as "env -u DISPLAY".
    std::string command = environment + " " TESSEL_BINARY " " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
    int status = pclose(pipe);
    // pclose() gives a wait status, not an exit code; the exit code can only be taken out of it
    // after a normal exit.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ViewCommand, ReportsEveryFailureWithItsStatus) {
    // Only an error that mentions Xvfb ends the test here. The program makes its own context, so
    // another context error in this process does not stop the cases.
    ASSERT_FALSE(test::renderContextError().contains("Xvfb")) << test::renderContextError().toStdString();
    QTemporaryDir dir;
    std::string broken = dir.filePath("broken.png").toStdString();
    FILE* file = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The PNG signature is right and the rest is not, so the file looks like a PNG but cannot be
    // decoded.
    std::fputs("\x89PNG\r\n\x1a\n not really", file);
    std::fclose(file);

    struct Case {
        const char* what;
        std::string arguments;
        std::string environment;
        int status;
        std::string line;
    } cases[] = {
        {"no file", "view", "", 2, "file is required"},
        {"two files", "view a.png b.png", "", 2, "not expected: b.png"},
        {"unknown option", "view a.png --zoom 2", "", 2, "--zoom"},
        {"bad filter syntax", "view a.png --filter 'inv:='", "", 2, "tessel: --filter inv:=: "},
        {"unknown filter", "view a.png --filter nosuch", "", 2, "unknown filter \"nosuch\""},
        {"missing recipe", "view a.png --recipe " + dir.filePath("none.json").toStdString(), "", 2,
         "none.json: cannot open the file"},
        {"missing photo", "view " + dir.filePath("none.png").toStdString(), "", 1,
         "none.png: No such file or directory"},
        {"broken photo", "view " + broken, "", 1, "Application E Cannot open the photo"},
        {"no display", "view " + broken, "env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY", 1,
         "Application E No display"},
        {"no OpenGL", "view " + broken, "env QT_XCB_GL_INTEGRATION=none", 1,
         "Application E No OpenGL 3.3 core context"},
        {"missing photo without view", dir.filePath("none.png").toStdString(), "", 1,
         "Application E Cannot open the photo"},
        {"help", "view --help", "", 0, "Usage: tessel view [OPTIONS] file"},
        {"listed in the program's help", "--help", "", 0, "  view "},
        {"library without a folder", "--library", "", 2, "--library needs a folder"},
        {"library and more", "--library /tmp extra", "", 2, "--library takes no other argument"},
    };
    // Bad use expects 2, a photo or display that fails expects 1, and help expects 0. The output
    // is attached to both checks because the program ran outside this process.
    for (const Case& c : cases) {
        ProgramRun run = runTessel(c.arguments, c.environment);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << c.what << "\n" << run.output;
    }
}

}  // namespace
