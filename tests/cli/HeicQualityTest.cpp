// --heic-quality through the real `tessel` program: a lower quality writes a smaller HEIC that
// is further from the photo, in one process and in the batch's worker processes alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

test::ChildResult runTessel(std::vector<std::string> args) {
    args.insert(args.begin(), TESSEL_BINARY);
    return test::runChild(args);
}

TEST(HeicQuality, ALowerQualityWritesASmallerFileFurtherFromThePhoto) {
    test::TempDir dir;
    auto at = [&](const std::string& name) { return (dir.path() / name).string(); };
    cv::Mat photo(240, 320, CV_8UC3);
    cv::RNG random(7);
    random.fill(photo, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), 1.5);
    ASSERT_TRUE(cv::imwrite(at("photo.png"), photo));
    ASSERT_TRUE(cv::imwrite(at("other.png"), photo));
    if (runTessel({"apply", at("photo.png"), "-o", at("probe.heic")}).exitCode != 0)
        GTEST_SKIP() << "this machine has no HEIC encoder";

    // The reference: the same filter written losslessly.
    ASSERT_EQ(runTessel({"apply", at("photo.png"), "-o", at("reference.png"), "--filter", "adjust:contrast=0.5"}).exitCode,
              0);
    const cv::Mat reference = cv::imread(at("reference.png"), cv::IMREAD_COLOR);
    struct Written {
        uintmax_t bytes;
        double difference;  // mean absolute from the reference, decoded by the program to PNG
    };
    auto write = [&](const std::string& quality, const std::vector<std::string>& extra) {
        const std::string folder = at("q" + quality + (extra.empty() ? "" : "-workers"));
        std::vector<std::string> args = {"apply", at("photo.png"), at("other.png"), "--out-dir", folder,
                                         "--format", "heic", "--heic-quality", quality, "--filter", "adjust:contrast=0.5"};
        args.insert(args.end(), extra.begin(), extra.end());
        test::ChildResult run = runTessel(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string heic = folder + "/photo.heic";
        EXPECT_EQ(runTessel({"apply", heic, "-o", folder + "/back.png"}).exitCode, 0);
        cv::Mat back = cv::imread(folder + "/back.png", cv::IMREAD_COLOR);
        EXPECT_EQ(back.size(), reference.size());
        const double difference = back.size() == reference.size() ? cv::mean(cv::abs(back - reference))[0] : 1e9;
        return Written{fs::file_size(heic), difference};
    };
    const Written low = write("10", {"--render-queues", "1"});
    const Written high = write("95", {"--render-queues", "1"});
    EXPECT_LT(low.bytes, high.bytes);
    EXPECT_GT(low.difference, high.difference);
    // The worker processes get the same quality: the same file.
    const Written workers = write("10", {"--render-queues", "2"});
    EXPECT_EQ(workers.bytes, low.bytes);
}

}  // namespace
