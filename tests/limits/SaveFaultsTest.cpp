// Saves that cannot succeed: a missing folder, a folder that is a file, a name too long, a
// read-only folder, a full disk and a file-size limit. Each fails with "Unable to save the
// image" and a reason that names the cause (the system's error text), leaves no
// partial or temporary file, keeps an earlier file of the same name as it was, and never
// touches the input. The read-only and full-disk cases run in a child process with a private
// mount namespace (a read-only bind mount, a tiny tmpfs); the file-size limit is RLIMIT_FSIZE in
// a child.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "engine/api/Engine.h"
#include "engine/io/ZrAtomicFile.h"
#include "tests/limits/LimitsSupport.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using limits::Bytes;

constexpr const char* kSaveFailed = "E Unable to save the image";

// Grain that no encoder can squeeze: every result is far larger than the limits below.
std::string writeNoisyInput(const limits::ScratchDir& dir) {
    cv::Mat photo = limits::testPhoto(1600, 1200);
    cv::Mat noise(photo.size(), photo.type());
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(40));
    photo += noise;
    const std::string path = dir / "input.png";
    cv::imwrite(path, photo);
    return path;
}

class SaveFaultTest : public test::GlTest {};

// Who left a save's temporary, from its name alone: a host name may hold '-' and '.', the
// earlier form carries no host, and a name of any other shape is no temporary of a save.
TEST(SaveTemporaryNames, TellTheirHostAndProcess) {
    struct Case {
        std::string name;
        bool temporary;
        std::string host;
        int pid;
    };
    const Case cases[] = {
        {".tessel-save-build-07.lab-17-0123456789abcdef.tmp", true, "build-07.lab", 17},
        {".tessel-save-a_b-4242-0123456789abcdef.tmp", true, "a_b", 4242},
        {".tessel-save-17-0123456789abcdef.tmp", true, "", 17},
        {".tessel-save--17-0123456789abcdef.tmp", false, "", 0},
        {".tessel-save-host-0-0123456789abcdef.tmp", false, "", 0},
        {".tessel-save-host-x17-0123456789abcdef.tmp", false, "", 0},
        {".tessel-save-host-17-0123456789ABCDEF.tmp", false, "", 0},
        {".tessel-save-host-17-0123456789abcde.tmp", false, "", 0},
        {".tessel-save-ho st-17-0123456789abcdef.tmp", false, "", 0},
        {"tessel-save-host-17-0123456789abcdef.tmp", false, "", 0},
        {".tessel-save-notes.tmp", false, "", 0},
    };
    for (const Case& c : cases) {
        std::optional<ZrTemporaryMaker> maker = atomicTemporaryMaker(c.name);
        ASSERT_EQ(maker.has_value(), c.temporary) << c.name;
        if (!maker) continue;
        EXPECT_EQ(maker->host, c.host) << c.name;
        EXPECT_EQ(maker->pid, c.pid) << c.name;
    }

    // A save's own temporary names this host and this process.
    limits::ScratchDir dir;
    ZrAtomicFile file;
    ASSERT_TRUE(file.open(dir / "out.jpg"));
    std::vector<std::string> names = limits::folderEntries(dir.path());
    ASSERT_EQ(names.size(), 1u);
    std::optional<ZrTemporaryMaker> maker = atomicTemporaryMaker(names.front());
    ASSERT_TRUE(maker.has_value()) << names.front();
    EXPECT_EQ(maker->host, atomicTemporaryHost());
    EXPECT_EQ(maker->pid, static_cast<int>(getpid()));
}

// An interrupted process refuses every save's file from then on, so that the temporaries it
// removes next are the last: in a child, which the refusal leaves unable to save.
TEST(SaveTemporaryNames, AnInterruptedProcessMakesNoMore) {
    limits::ScratchDir dir;
    const std::string target = dir / "late.jpg";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ZrAtomicFile before;
        if (!before.open(target)) _exit(3);
        refuseNewTemporaries();
        ZrAtomicFile after;
        const bool opened = after.open(target);
        _exit(opened ? 1 : after.error() == ECANCELED ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a file was opened after the refusal; 2: another reason; 3: none before it";
    // _exit runs no destructor: the file opened before the refusal is still there, and no other.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left.size(), 1u);
}

TEST_F(SaveFaultTest, FolderThatCannotTakeTheFile) {
    limits::ScratchDir dir;
    const std::string input = writeNoisyInput(dir);
    const Bytes inputBytes = limits::readFile(input);
    limits::writeFile(dir / "plain-file", Bytes{'x'});

    Engine engine{&renderer()};
    ASSERT_TRUE(test::onRenderQueue([&] {
        if (!engine.loadImage(input)) return false;
        engine.push("adjust", {{"contrast", 0.7}});
        engine.render();
        return true;
    }));
    struct Target {
        std::string path;
        const char* reason;
    };
    const Target targets[] = {
        {dir / "missing/out.jpg", "No such file or directory"},
        {dir / "plain-file/out.jpg", "Not a directory"},
        {dir.path() + "/", "the name must end in .jpg, .jpeg, .png or .heic"},
        {dir / (std::string(300, 'n') + ".jpg"), "File name too long"},
        {dir / "out.tiff", "the name must end in .jpg, .jpeg, .png or .heic"},
    };
    for (const Target& target : targets) {
        test::LogCapture log;
        ZrSaveResult result = test::onRenderQueue([&] { return engine.saveImage({target.path}); });
        EXPECT_FALSE(result.saved) << target.path;
        EXPECT_TRUE(log.contains(kSaveFailed)) << target.path;
        EXPECT_EQ(result.reason, target.reason) << target.path;
    }
    EXPECT_EQ(limits::folderEntries(dir.path()), (std::vector<std::string>{"input.png", "plain-file"}));
    EXPECT_EQ(limits::readFile(input), inputBytes);
}

struct FaultCase {
    const char* name;
    const char* setup;  // tessel_limits_child's save setups
    const char* extension;
    bool saves;
    const char* reason;  // what the user reads after "cannot write FILE: "
    // A one-shot apply's save, whose last pass renders band by band into the encoder.
    bool oneShot = false;
};

const FaultCase kFaultCases[] = {
    {"no fault (the harness itself)", "plain", ".jpg", true, ""},
    {"read-only folder", "readonly", ".jpg", false, "Read-only file system"},
    {"full disk, jpeg", "tmpfs:64k", ".jpg", false, "No space left on device"},
    {"full disk, png", "tmpfs:64k", ".png", false, "No space left on device"},
    {"full disk, heic", "tmpfs:64k", ".heic", false, "No space left on device"},
    {"file size limit, jpeg", "fsize:32768", ".jpg", false, "File too large"},
    {"file size limit, png", "fsize:32768", ".png", false, "File too large"},
    {"file size limit, heic", "fsize:32768", ".heic", false, "File too large"},
    {"one-shot, no fault", "plain", ".jpg", true, "", true},
    {"one-shot, full disk, jpeg", "tmpfs:64k", ".jpg", false, "No space left on device", true},
    {"one-shot, full disk, png", "tmpfs:64k", ".png", false, "No space left on device", true},
    {"one-shot, file size limit, jpeg", "fsize:32768", ".jpg", false, "File too large", true},
    {"one-shot, file size limit, png", "fsize:32768", ".png", false, "File too large", true},
};

class SaveFaultChildTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SaveFaultChildTest, FailsWithoutLeavingAnything) {
    const FaultCase& c = GetParam();
    limits::ScratchDir scratch;
    const std::string input = writeNoisyInput(scratch);
    const Bytes inputBytes = limits::readFile(input);
    const std::string out = scratch / "out";
    std::filesystem::create_directory(out);
    const std::string name = std::string("result") + c.extension;

    std::vector<std::string> arguments{"save", c.setup, out, input, name};
    if (c.oneShot) arguments.emplace_back("oneshot");
    limits::ChildResult child = limits::runChild(arguments);
    if (child.exitCode == 3) GTEST_SKIP() << "not possible here: " << child.value("unavailable");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    ASSERT_EQ(child.value("renderer"), "1") << child.err;

    std::vector<std::string> errors = limits::errorLines(child.err);
    EXPECT_EQ(child.value("reason"), c.reason) << child.err;
    if (c.saves) {
        EXPECT_EQ(child.value("saved"), "1") << child.err;
        EXPECT_EQ(child.value("previous"), "changed");
        EXPECT_TRUE(errors.empty()) << child.err;
    } else {
        EXPECT_EQ(child.value("saved"), "0") << child.err;
        EXPECT_NE(std::find(errors.begin(), errors.end(), kSaveFailed), errors.end()) << child.err;
        EXPECT_EQ(child.value("previous"), "intact") << "a failed save damaged the earlier file";
    }
    EXPECT_EQ(child.values("entry"), std::vector<std::string>{name}) << "partial or temporary files left";
    EXPECT_EQ(limits::readFile(input), inputBytes) << "the input was changed";
}

INSTANTIATE_TEST_SUITE_P(SaveFaults, SaveFaultChildTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return limits::caseName(info.param.name); });

}  // namespace
