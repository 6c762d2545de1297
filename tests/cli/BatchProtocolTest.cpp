// The pieces of a batch across processes that need no process: how many processors a batch
// may keep busy, and the frames between the batch and its workers.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/cli/BatchFrames.h"
#include "app/cli/BatchProcesses.h"
#include "app/cli/UsableCores.h"

namespace {

TEST(UsableCores, TheAffinityMaskAndTheSmallestQuotaBoundTheProcessors) {
    struct Case {
        int affinity;
        std::vector<cli::CpuQuota> quotas;
        int expected;
    };
    const std::vector<Case> cases = {
        {15, {}, 15},
        {2, {}, 2},                                // taskset -c 0,1
        {0, {}, 1},                                // no mask read: never none
        {15, {{200000, 100000}}, 2},               // a container of 2 processors
        {15, {{150000, 100000}}, 2},               // 1.5 processors of time keep two busy
        {15, {{50000, 100000}}, 1},                // half a processor is still one
        {2, {{800000, 100000}}, 2},                // the mask is smaller than the quota
        {15, {{800000, 100000}, {300000, 100000}}, 3},  // a parent cgroup's quota is smaller
        {15, {{100000, 0}}, 15},                   // a period of 0 limits nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.affinity << " cpus, " << c.quotas.size() << " quotas");
        EXPECT_EQ(cli::usableCores(c.affinity, c.quotas), c.expected);
    }
    EXPECT_GE(cli::processUsableCores(), 1);
}

TEST(UsableCores, CpuMaxLinesAreReadAsTheKernelWritesThem) {
    struct Case {
        std::string text;
        std::optional<uint64_t> quota;
        uint64_t period;
    };
    const std::vector<Case> cases = {
        {"200000 100000\n", 200000, 100000},
        {"150000 50000", 150000, 50000},
        {"max 100000\n", std::nullopt, 0},
        {"", std::nullopt, 0},
        {"200000\n", std::nullopt, 0},
        {"200000 0\n", std::nullopt, 0},
        {"-1 100000\n", std::nullopt, 0},
        {"2e5 100000\n", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<cli::CpuQuota> parsed = cli::parseCpuMax(c.text);
        ASSERT_EQ(parsed.has_value(), c.quota.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->quota, *c.quota);
        EXPECT_EQ(parsed->period, c.period);
    }
}

// The payload of the one whole frame in bytes.
std::string payloadOf(std::string bytes) {
    std::string payload;
    bool valid = false;
    EXPECT_TRUE(cli::takeFrame(bytes, payload, valid));
    EXPECT_TRUE(valid);
    EXPECT_TRUE(bytes.empty());
    return payload;
}

TEST(BatchFrames, PathsAndSettingsPassWholeAsBytes) {
    // A newline, a byte that is not UTF-8 and a NUL inside names must reach the worker as they are.
    constexpr char kInput[] = "in\nput\xff\x00.jpg";
    const cli::BatchFile file{std::string(kInput, sizeof kInput - 1), "out/\xe9t\xe9.png"};
    uint64_t index = 0;
    cli::BatchFile read;
    ASSERT_TRUE(cli::readFile(payloadOf(cli::fileFrame(41, file)), index, read));
    EXPECT_EQ(index, 41u);
    EXPECT_EQ(read.input, file.input);
    EXPECT_EQ(read.output, file.output);

    cli::WorkerSetup setup;
    setup.settings.verify = true;
    setup.settings.maxSide = 16384;
    setup.settings.encode.jpegQuality = 77;
    setup.settings.encode.jpegChroma = ZrChroma::full444;
    setup.settings.encode.toSrgb = true;
    setup.settings.steps = {{"adjust", {{"contrast", 0.6}, {"exposure", 0.1 + 0.2}}},
                            {"looks", {{"name", std::string("a look")}}},
                            {"flip", {}}};
    setup.outputFolders = {".", "/tmp/out\nfolder"};
    cli::WorkerSetup back;
    ASSERT_TRUE(cli::readSetup(payloadOf(cli::setupFrame(setup)), back));
    EXPECT_TRUE(back.settings.verify);
    EXPECT_EQ(back.settings.maxSide, 16384);
    EXPECT_EQ(back.settings.encode.jpegQuality, 77);
    EXPECT_EQ(back.settings.encode.jpegChroma, ZrChroma::full444);
    EXPECT_TRUE(back.settings.encode.toSrgb);
    // Numbers bit for bit: the worker renders what the batch was asked for.
    EXPECT_EQ(back.settings.steps, setup.settings.steps);
    EXPECT_EQ(back.outputFolders, setup.outputFolders);

    cli::FileOutcome outcome{false, "cannot load the image: truncated", "size ok\n", {"I Reduced", "E odd"}};
    cli::FileDoneFrame done;
    ASSERT_TRUE(cli::readDone(payloadOf(cli::doneFrame(7, outcome)), done));
    EXPECT_EQ(done.index, 7u);
    EXPECT_FALSE(done.outcome.ok);
    EXPECT_EQ(done.outcome.reason, outcome.reason);
    EXPECT_EQ(done.outcome.report, outcome.report);
    EXPECT_EQ(done.outcome.messages, outcome.messages);
}

TEST(BatchFrames, TruncatedOversizedAndSplitFramesAreRefusedOrWaitedFor) {
    const std::string frame = cli::doneFrame(3, {true, "", "", {"I one", "I two"}});
    // Arriving in pieces: no frame until the last byte is there.
    std::string buffer;
    std::string payload;
    bool valid = true;
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
        buffer.push_back(frame[i]);
        EXPECT_FALSE(cli::takeFrame(buffer, payload, valid));
        EXPECT_TRUE(valid);
    }
    buffer.push_back(frame.back());
    buffer += cli::lineFrame("I next");
    ASSERT_TRUE(cli::takeFrame(buffer, payload, valid));
    EXPECT_EQ(cli::frameKind(payload), cli::FrameKind::Done);
    ASSERT_TRUE(cli::takeFrame(buffer, payload, valid));
    std::string line;
    ASSERT_TRUE(cli::readLine(payload, line));
    EXPECT_EQ(line, "I next");

    // A length past the limit is refused before anything is kept for it.
    std::string huge = "\xff\xff\xff\x7f";
    EXPECT_FALSE(cli::takeFrame(huge, payload, valid));
    EXPECT_FALSE(valid);

    // A payload cut anywhere, or with bytes after its end, does not read.
    const std::string whole = payloadOf(frame);
    cli::FileDoneFrame done;
    for (size_t cut = 0; cut < whole.size(); ++cut) EXPECT_FALSE(cli::readDone(whole.substr(0, cut), done)) << cut;
    EXPECT_FALSE(cli::readDone(whole + "x", done));
    // A count of texts far beyond what the frame holds.
    std::string counted = whole.substr(0, whole.size() - 2 * (4 + 5) - 4) + std::string("\xff\xff\xff\xff", 4);
    EXPECT_FALSE(cli::readDone(counted, done));
}

TEST(BatchFrames, FramesCrossASocketWholeAndTheEndIsSeen) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const std::string big(3 << 20, 'p');  // larger than the socket's buffer
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(ends[0]);
        bool ok = cli::writeFrame(ends[1], cli::lineFrame(big)) && cli::writeFrame(ends[1], cli::lineFrame("end"));
        _exit(ok ? 0 : 1);
    }
    close(ends[1]);
    std::string payload;
    std::string line;
    ASSERT_TRUE(cli::readFrame(ends[0], payload));
    ASSERT_TRUE(cli::readLine(payload, line));
    EXPECT_EQ(line, big);
    ASSERT_TRUE(cli::readFrame(ends[0], payload));
    ASSERT_TRUE(cli::readLine(payload, line));
    EXPECT_EQ(line, "end");
    EXPECT_FALSE(cli::readFrame(ends[0], payload));
    close(ends[0]);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(status, 0);
    // The other end gone: a write fails instead of ending the process by SIGPIPE.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    close(ends[0]);
    EXPECT_FALSE(cli::writeFrame(ends[1], cli::lineFrame("nobody")));
    close(ends[1]);
}

TEST(BatchFrames, AWorkerThatEndsWithoutAnsweringIsNamedByHowItEnded) {
    const struct {
        int status;
        std::string reason;
    } cases[] = {
        {SIGSEGV, "its worker process crashed (signal 11, Segmentation fault)"},
        {SIGKILL, "its worker process crashed (signal 9, Killed)"},
        {3 << 8, "its worker process ended with status 3 without finishing it"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::workerEndReason(c.status), c.reason);
}

}  // namespace
