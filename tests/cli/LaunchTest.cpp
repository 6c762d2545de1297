// Headless commands start without the user interface's libraries: the dynamic loader's own
// account of what it loaded for each names no Qt library.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What the program and the loader print, with the loader's list of the libraries it opened.
std::string loadedLibraries(const std::string& arguments) {
    std::string command = "LD_DEBUG=libs " + std::string(TESSEL_BINARY) + " " + arguments + " 2>&1 >/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
        pclose(pipe);
    }
    return output;
}

TEST(Launch, HeadlessCommandsLoadNoInterfaceLibrary) {
    for (const char* arguments : {"--version", "filters", "info /nonexistent.jpg", "apply --help"}) {
        std::string loaded = loadedLibraries(arguments);
        EXPECT_NE(loaded.find("calling init"), std::string::npos) << arguments << ": no loader output\n" << loaded;
        EXPECT_EQ(loaded.find("libQt6"), std::string::npos) << arguments;
        EXPECT_EQ(loaded.find("libopencv_imgcodecs"), std::string::npos) << arguments;
    }
}

}  // namespace
