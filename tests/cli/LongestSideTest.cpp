// --longest-side through the real `tessel` program: a result larger than the side is written
// reduced by area averaging, after its filters, in one process and in the batch's worker
// processes alike, and a result that already fits is written as it is.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

test::ChildResult runTessel(std::vector<std::string> args) {
    args.insert(args.begin(), TESSEL_BINARY);
    return test::runChild(args);
}

cv::Mat noise(int rows, int cols, int seed) {
    cv::Mat photo(rows, cols, CV_8UC3);
    cv::RNG random(static_cast<uint64_t>(seed));
    random.fill(photo, cv::RNG::UNIFORM, 0, 256);
    // Smooth enough that the averaging, not the noise, decides the result.
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), 2.0);
    return photo;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return 1e9;
    double largest = 0;
    cv::minMaxLoc(cv::abs(a - b), nullptr, &largest);
    return largest;
}

cv::Mat reducedByOpenCv(const cv::Mat& image, cv::Size size) {
    cv::Mat reduced;
    cv::resize(image, reduced, size, 0, 0, cv::INTER_AREA);
    return reduced;
}

TEST(LongestSide, ResultsAreReducedByAreaAfterTheirFilters) {
    test::TempDir dir;
    auto at = [&](const std::string& name) { return (dir.path() / name).string(); };
    ASSERT_TRUE(cv::imwrite(at("wide.png"), noise(200, 300, 1)));
    ASSERT_TRUE(cv::imwrite(at("tall.png"), noise(300, 200, 2)));
    ASSERT_TRUE(cv::imwrite(at("small.png"), noise(60, 90, 3)));
    const std::vector<std::string> filter = {"--filter", "adjust:contrast=0.8,saturation=0.3"};
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> filters;
        int side;
        cv::Size expected;
    } cases[] = {
        {"landscape, no filter", "wide.png", {}, 120, {120, 80}},
        {"portrait, no filter", "tall.png", {}, 120, {80, 120}},
        {"landscape with a filter", "wide.png", filter, 150, {150, 100}},
        {"already within the side", "small.png", filter, 120, {90, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference: the full-size result of the same filters, reduced by OpenCV.
        std::vector<std::string> full = {"apply", at(c.input), "-o", at("full.png")};
        full.insert(full.end(), c.filters.begin(), c.filters.end());
        test::ChildResult run = runTessel(full);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> reduced = {"apply", at(c.input), "-o", at("reduced.png"), "--longest-side",
                                            std::to_string(c.side)};
        reduced.insert(reduced.end(), c.filters.begin(), c.filters.end());
        run = runTessel(reduced);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        cv::Mat written = cv::imread(at("reduced.png"), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(written.size(), c.expected);
        cv::Mat reference = reducedByOpenCv(cv::imread(at("full.png"), cv::IMREAD_UNCHANGED), c.expected);
        // The same averaging of the same 8-bit result: one level for rounding at most.
        EXPECT_LE(largestDifference(written, reference), 1.0);
    }
}

TEST(LongestSide, TheBatchWorkersReduceAsOneProcessDoes) {
    test::TempDir dir;
    auto at = [&](const std::string& name) { return (dir.path() / name).string(); };
    ASSERT_TRUE(cv::imwrite(at("a.png"), noise(200, 300, 4)));
    ASSERT_TRUE(cv::imwrite(at("b.png"), noise(240, 160, 5)));
    const std::vector<std::string> common = {"apply", at("a.png"), at("b.png"), "--filter", "vignette:val=0.6",
                                             "--longest-side", "100"};
    for (const char* queues : {"1", "2"}) {
        SCOPED_TRACE(std::string("render queues ") + queues);
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--out-dir", at(std::string("out") + queues), "--render-queues", queues});
        test::ChildResult run = runTessel(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    for (const char* name : {"a.png", "b.png"}) {
        SCOPED_TRACE(name);
        cv::Mat one = cv::imread(at(std::string("out1/") + name), cv::IMREAD_UNCHANGED);
        cv::Mat workers = cv::imread(at(std::string("out2/") + name), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(std::max(one.cols, one.rows), 100);
        EXPECT_EQ(largestDifference(one, workers), 0.0);
    }
}

TEST(LongestSide, ANegativeSideIsAUsageError) {
    test::TempDir dir;
    const std::string photo = (dir.path() / "a.png").string();
    ASSERT_TRUE(cv::imwrite(photo, noise(20, 30, 6)));
    test::ChildResult run = runTessel({"apply", photo, "-o", (dir.path() / "out.png").string(), "--longest-side", "-5"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--longest-side"), std::string::npos) << run.err;
}

}  // namespace
