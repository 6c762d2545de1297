// The timing lines the library benchmark reads off `tessel --library` (TESSEL_TRACE): the grid's
// row count, its first full screen after the row count, the library's loaded signal, the
// self-driven scroll's frame figures, and nothing at all without the variable. The benchmark
// waits on these lines; one that silently stopped coming would leave it waiting instead of
// measuring.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "tests/app/QtTestEnvironment.h"

namespace {

constexpr int kPhotos = 240;

struct TraceLine {
    double monotonicMs = 0;
    std::string topic;
    std::string text;
};

struct WindowRun {
    std::vector<TraceLine> lines;
    std::string otherOutput;
};

// Runs the window on the library until a line's text starts with until (or for seconds when
// until is empty), then ends it with SIGTERM.
WindowRun runWindow(const QString& library, const QString& home, const std::vector<std::string>& environment,
                    const std::string& until, int seconds) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        unsetenv("TESSEL_TRACE");
        for (const char* folder : {"cache", "config", "state", "data"}) {
            std::string path = (home + "/" + folder).toStdString();
            std::string variable = "XDG_" + QString(folder).toUpper().toStdString() + "_HOME";
            setenv(variable.c_str(), path.c_str(), 1);
        }
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        execl(TESSEL_BINARY, TESSEL_BINARY, "--library", library.toLocal8Bit().constData(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    WindowRun run;
    std::string pending;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        for (size_t end; !done && (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::istringstream fields(pending.substr(0, end));
            std::string mark;
            double sinceStart = 0;
            TraceLine line;
            if (fields >> mark >> sinceStart >> line.monotonicMs >> line.topic && mark == "tessel-trace") {
                std::getline(fields >> std::ws, line.text);
                done = !until.empty() && line.text.rfind(until, 0) == 0;
                run.lines.push_back(line);
            } else {
                run.otherOutput += pending.substr(0, end + 1);
            }
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(pipeFds[0]);
    return run;
}

const TraceLine* find(const WindowRun& run, const std::string& start) {
    for (const TraceLine& line : run.lines)
        if (line.text.rfind(start, 0) == 0) return &line;
    return nullptr;
}

struct Library {
    QTemporaryDir dir;
    QString root = dir.filePath("photos");
    QString home = dir.filePath("home");

    Library() {
        QDir().mkpath(root + "/Album");
        cv::RNG rng(7);
        for (int i = 0; i < kPhotos; ++i) {
            cv::Mat photo(48, 64, CV_8UC3);
            rng.fill(photo, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(255));
            cv::imwrite(QString("%1/Album/photo%2.jpg").arg(root).arg(i, 3, 10, QChar('0')).toStdString(), photo);
        }
    }
};

TEST(TraceLines, TellTheGridsRowsItsFullScreenAndTheScrollFrames) {
    ASSERT_FALSE(test::renderContextError().contains("Xvfb")) << test::renderContextError().toStdString();
    Library library;
    WindowRun run = runWindow(library.root, library.home,
                              {"TESSEL_TRACE=library,scroll", "TESSEL_TRACE_SCROLL=30,40"}, "scroll frames", 90);

    const TraceLine* rows = find(run, "grid rows " + std::to_string(kPhotos));
    const TraceLine* full = find(run, "grid full " + std::to_string(kPhotos));
    const TraceLine* frames = find(run, "scroll frames ");
    ASSERT_NE(rows, nullptr) << run.otherOutput;
    ASSERT_NE(full, nullptr) << run.otherOutput;
    ASSERT_NE(frames, nullptr) << run.otherOutput;
    EXPECT_NE(find(run, "library loaded"), nullptr);
    EXPECT_EQ(rows->topic, "library");
    EXPECT_EQ(frames->topic, "scroll");
    EXPECT_LE(rows->monotonicMs, full->monotonicMs);
    EXPECT_LE(full->monotonicMs, frames->monotonicMs);

    std::istringstream figures(frames->text);
    std::string word, p50Name, p95Name, maxName;
    int count = 0;
    double p50 = -1, p95 = -1, max = -1;
    figures >> word >> word >> count >> p50Name >> p50 >> p95Name >> p95 >> maxName >> max;
    EXPECT_EQ(count, 40);
    EXPECT_EQ(p50Name + p95Name + maxName, "p50p95max");
    EXPECT_GT(p50, 0);
    EXPECT_LE(p50, p95);
    EXPECT_LE(p95, max);
}

TEST(TraceLines, NoneWithoutTheVariable) {
    ASSERT_FALSE(test::renderContextError().contains("Xvfb")) << test::renderContextError().toStdString();
    Library library;
    WindowRun run = runWindow(library.root, library.home, {}, "", 3);
    EXPECT_TRUE(run.lines.empty()) << run.lines.front().text;
}

}  // namespace
