// A batch spread over worker processes, through the real `tessel` program: what the user reads
// and what is written are those of the same batch in one process, a worker that dies fails only
// its file, and an interrupted batch leaves no temporary behind its workers either.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kFilters = {"--filter", "usm:stdev=2,val=0.7", "--filter",
                                           "adjust:contrast=0.7,saturation=0.3", "--filter", "vignette:val=0.6"};

void writeNoise(const std::string& path, int rows, int cols, int seed) {
    cv::Mat photo(rows, cols, CV_8UC3);
    cv::RNG random(static_cast<uint64_t>(seed));
    random.fill(photo, cv::RNG::UNIFORM, 0, 256);
    ASSERT_TRUE(cv::imwrite(path, photo, {cv::IMWRITE_PNG_COMPRESSION, 1}));
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The processes whose parent is pid and which have not ended (zombies left out), from /proc.
std::set<pid_t> childrenOf(pid_t pid) {
    std::set<pid_t> children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid && state != "Z") children.insert(std::stoi(name));
    }
    return children;
}

bool running(pid_t pid) { return kill(pid, 0) == 0; }

std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".tessel-save-", 0) == 0) found.push_back(entry.path().filename());
    return found;
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class BatchWorkersTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }

    test::ChildResult tessel(std::vector<std::string> args) {
        args.insert(args.begin(), TESSEL_BINARY);
        return test::runChild(args);
    }

    // Started with its standard error kept in a file beside the outputs' folder.
    pid_t startTessel(const std::vector<std::string>& args, const std::string& errFile) {
        std::string command = "exec \"$0\"";
        for (size_t i = 0; i < args.size(); ++i) command += " \"${" + std::to_string(i + 1) + "}\"";
        command += " 2>\"${" + std::to_string(args.size() + 1) + "}\"";
        std::vector<std::string> argv = {"/bin/sh", "-c", command, TESSEL_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(errFile);
        return test::startChild(argv);
    }

    test::TempDir dir;
};

// Every line the user reads and every byte written are those of the same batch in one process
// (one render queue keeps a batch there): names with a newline or bytes that are not UTF-8 pass
// whole, a broken file fails alone with its reason, and --verify reports reach standard output.
TEST_F(BatchWorkersTest, ABatchAcrossWorkersReadsAndWritesAsOneProcess) {
    std::vector<std::string> names = {"a.png", "line\nbreak.png", "latin-\xe9t\xe9.png", "d.png", "broken.jpg"};
    for (size_t i = 0; i + 1 < names.size(); ++i) writeNoise(at(names[i]), 90, 120, 11 + static_cast<int>(i));
    test::writeBytes(dir.path() / "broken.jpg", std::string("\xff\xd8\xff\xe0 not a JPEG", 15));
    auto batch = [&](const std::string& queues, const std::string& folder) {
        std::vector<std::string> args = {"apply", "--render-queues", queues, "--out-dir", at(folder), "--verify"};
        args.insert(args.end(), kFilters.begin(), kFilters.end());
        for (const std::string& name : names) args.push_back(at(name));
        return tessel(args);
    };
    const test::ChildResult one = batch("1", "one");
    const test::ChildResult workers = batch("3", "workers");
    EXPECT_EQ(one.exitCode, 1) << one.err;
    EXPECT_EQ(workers.exitCode, 1) << workers.err;
    auto withFolder = [&](std::string text, const std::string& folder) {
        for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
            text.replace(at, folder.size(), "OUT");
        return text;
    };
    EXPECT_EQ(sortedLines(withFolder(workers.err, at("workers"))), sortedLines(withFolder(one.err, at("one"))));
    EXPECT_EQ(sortedLines(withFolder(workers.out, at("workers"))), sortedLines(withFolder(one.out, at("one"))));
    EXPECT_NE(workers.err.find("broken.jpg: cannot load the image"), std::string::npos) << workers.err;
    EXPECT_NE(workers.err.find("tessel: 4 of 5 files written"), std::string::npos) << workers.err;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string written = test::readBytes(dir.path() / "workers" / names[i]);
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(written, test::readBytes(dir.path() / "one" / names[i]));
    }
}

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A PNG whose header claims width x height RGB pixels and which holds none of them.
std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    auto chunk = [](const std::string& type, const std::string& data) {
        return bigEndian(static_cast<uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
    };
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", "");
}

// A file whose load alone is over the memory budget runs by itself, once the files at work leave
// the whole budget free, instead of waiting for room that never comes; it fails with its reason
// and the files around it are written.
TEST_F(BatchWorkersTest, AFileOverTheMemoryBudgetFailsAloneWithItsReason) {
    test::writeBytes(dir.path() / "huge.png", pngHeaderOnly(40000, 40000));
    std::vector<std::string> args = {"apply", "--render-queues", "3", "--out-dir", at("out"), at("a.png"),
                                     at("huge.png"), at("b.png")};
    writeNoise(at("a.png"), 90, 120, 1);
    writeNoise(at("b.png"), 90, 120, 2);
    args.insert(args.end(), kFilters.begin(), kFilters.end());
    const test::ChildResult run = tessel(args);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(at("huge.png") + ": cannot load the image: "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("tessel: 2 of 3 files written"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "a.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "b.png"));
}

// Killed in the middle of its file, as a crash on a hostile photo would end it: that file fails
// with how its worker ended, another worker takes on, and what it was writing is removed.
TEST_F(BatchWorkersTest, AWorkerThatDiesFailsItsFileAndTheBatchGoesOn) {
    std::vector<std::string> args = {"apply", "--render-queues", "2", "--out-dir", at("out"), "--format", "png"};
    args.insert(args.end(), kFilters.begin(), kFilters.end());
    for (int i = 0; i < 4; ++i) {
        args.push_back(at("noise-" + std::to_string(i) + ".png"));
        writeNoise(args.back(), 1500, 2000, 3 + i);
    }
    const std::string errFile = at("err.txt");
    const pid_t batch = startTessel(args, errFile);
    std::set<pid_t> workers;
    ASSERT_TRUE(waitFor([&] { return !(workers = childrenOf(batch)).empty(); }, std::chrono::seconds(20)));
    kill(*workers.begin(), SIGKILL);
    int status = 0;
    waitpid(batch, &status, 0);
    const std::string err = test::readBytes(errFile);
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("its worker process crashed (signal 9, Killed)"), std::string::npos) << err;
    EXPECT_NE(err.find("tessel: 3 of 4 files written"), std::string::npos) << err;
    EXPECT_EQ(temporariesIn(dir.path() / "out"), std::vector<std::string>{});
    size_t written = 0;
    for (int i = 0; i < 4; ++i) written += fs::exists(dir.path() / "out" / ("noise-" + std::to_string(i) + ".png"));
    EXPECT_EQ(written, 3u);
}

// A worker that is left without work once every file is handed out ends at once, while the
// others still work, instead of waiting for the end of the batch to end in turn.
TEST_F(BatchWorkersTest, AWorkerLeftWithoutWorkEndsWhileTheOthersWork) {
    writeNoise(at("small.png"), 90, 120, 31);
    writeNoise(at("large.png"), 3000, 4000, 32);
    std::vector<std::string> args = {"apply", "--render-queues", "2", "--out-dir", at("out"), "--format", "png",
                                     at("small.png"), at("large.png")};
    args.insert(args.end(), kFilters.begin(), kFilters.end());
    const pid_t batch = startTessel(args, at("err.txt"));
    ASSERT_TRUE(waitFor([&] { return childrenOf(batch).size() == 2; }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir.path() / "out" / "small.png"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(waitFor([&] { return childrenOf(batch).size() < 2 || fs::exists(dir.path() / "out" / "large.png"); },
                        std::chrono::seconds(20)));
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "large.png")) << "the large photo was done before it could be seen";
    EXPECT_EQ(childrenOf(batch).size(), 1u);
    int status = 0;
    waitpid(batch, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << test::readBytes(at("err.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "large.png"));
}

// The batch process alone is stopped (kill PID, not the terminal's whole group): its workers end
// as well, and neither leaves a temporary save file or a written part.
TEST_F(BatchWorkersTest, AnInterruptedBatchStopsItsWorkersAndLeavesNoTemporaryFile) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 3; ++i) {
        inputs.push_back(at("noise-" + std::to_string(i) + ".png"));
        writeNoise(inputs.back(), 3000, 4000, 21 + i);
    }
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path out = dir.path() / ("out" + std::to_string(signal));
        fs::create_directories(out);
        std::vector<std::string> args = {"apply", "--render-queues", "3", "--out-dir", out.string(), "--format", "png",
                                         "--filter", "adjust:contrast=0.7"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const pid_t batch = startTessel(args, at("err.txt"));
        ASSERT_TRUE(waitFor([&] { return !temporariesIn(out).empty(); }, std::chrono::seconds(30)))
            << "no save started";
        const std::set<pid_t> workers = childrenOf(batch);
        EXPECT_FALSE(workers.empty());
        kill(batch, signal);
        int status = 0;
        waitpid(batch, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(waitFor([&] { return std::none_of(workers.begin(), workers.end(), running); },
                            std::chrono::seconds(10)));
        EXPECT_EQ(temporariesIn(out), std::vector<std::string>{});
        for (const std::string& input : inputs) {
            const fs::path written = out / fs::path(input).filename();
            // Whole or not there: a file that was written is a readable photo of the full size.
            if (fs::exists(written)) EXPECT_EQ(cv::imread(written.string()).size(), cv::Size(4000, 3000));
        }
    }
}

}  // namespace
