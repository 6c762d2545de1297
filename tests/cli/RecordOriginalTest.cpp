// --record-original through the real `tessel` program: the result records the edit and its
// original as the editor's saves do, and what cannot be recorded is refused before any file is
// touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "engine/io/ZrEditRecord.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

test::ChildResult runTessel(std::vector<std::string> args) {
    args.insert(args.begin(), TESSEL_BINARY);
    return test::runChild(args);
}

TEST(RecordOriginal, TheResultRecordsItsOriginalAndRecipe) {
    test::TempDir dir;
    auto at = [&](const std::string& name) { return (dir.path() / name).string(); };
    ASSERT_TRUE(cv::imwrite(at("a.png"), cv::Mat(30, 40, CV_8UC3, cv::Scalar(20, 90, 160))));
    ASSERT_TRUE(cv::imwrite(at("b.png"), cv::Mat(30, 40, CV_8UC3, cv::Scalar(20, 90, 160))));
    const std::string sha256(64, 'a');
    for (const char* output : {"edit.png", "edit.jpg"}) {
        SCOPED_TRACE(output);
        test::ChildResult run = runTessel({"apply", at("a.png"), "-o", at(output), "--filter", "adjust:contrast=0.7",
                                           "--record-original", "Trips/a.png", "--original-sha256", sha256});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ZrEditRecordRead read = readEditRecord(at(output));
        ASSERT_TRUE(read.record) << read.reason;
        EXPECT_EQ(read.record->origin, (ZrEditOrigin{"Trips/a.png", sha256}));
        EXPECT_NE(read.record->recipe.find("adjust"), std::string::npos) << read.record->recipe;
    }
    // Without the option nothing is recorded.
    ASSERT_EQ(runTessel({"apply", at("a.png"), "-o", at("plain.png"), "--filter", "adjust:contrast=0.7"}).exitCode, 0);
    EXPECT_FALSE(readEditRecord(at("plain.png")).record);

    struct Refusal {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    } refusals[] = {
        {"two inputs", {"apply", at("a.png"), at("b.png"), "--out-dir", at("out"), "--record-original", "a.png",
                        "--original-sha256", sha256},
         "exactly one input"},
        {"no fingerprint", {"apply", at("a.png"), "-o", at("out.png"), "--record-original", "a.png"}, "--original-sha256"},
        {"upper-case hex", {"apply", at("a.png"), "-o", at("out.png"), "--record-original", "a.png",
                            "--original-sha256", std::string(64, 'A')},
         "64 lower-case hex digits"},
        {"short hex", {"apply", at("a.png"), "-o", at("out.png"), "--record-original", "a.png", "--original-sha256",
                       "abc"},
         "64 lower-case hex digits"},
        {"fingerprint alone", {"apply", at("a.png"), "-o", at("out.png"), "--original-sha256", sha256},
         "--record-original"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        test::ChildResult run = runTessel(refusal.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(refusal.line), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(at("out.png")));
        EXPECT_FALSE(std::filesystem::exists(at("out")));
    }
}

}  // namespace
