// The load's 8192-pixel cap at and just over the limit, and headers that announce sizes no photo
// has: refused before the decoder allocates, with a line, and without the memory to show for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "tests/limits/LimitsSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using limits::Bytes;

constexpr int kCap = 8192;

struct CapCase {
    const char* name;
    const char* extension;
    int width, height;
    int expectedWidth, expectedHeight;  // the cap's own arithmetic, truncating
    int tolerance;                      // per channel against OpenCV's decode, resized bilinearly
};

// Smooth content, so that the reference resize and the loader's (DCT-scaled for big JPEGs) agree
// closely; 8192 + 1 is the smallest size that has to be scaled.
const CapCase kCapCases[] = {
    {"png at the cap", ".png", kCap, 40, kCap, 40, 0},
    {"png one over, landscape", ".png", kCap + 1, 48, kCap, 47, 2},
    {"png one over, portrait", ".png", 48, kCap + 1, 47, kCap, 2},
    {"jpeg at the cap", ".jpg", kCap, 40, kCap, 40, 1},
    {"jpeg one over", ".jpg", kCap + 1, 48, kCap, 47, 3},
    {"jpeg twice the cap (scaled while decoding)", ".jpg", 2 * kCap + 16, 40, kCap, 19, 4},
    // Scaled by 7/8 while decoding, which rounds 229 up to 201; the cap's own arithmetic gives 200.
    {"jpeg scaled by a fraction that rounds", ".jpg", 9362, 229, kCap, 200, 4},
    {"tiff one over", ".tiff", kCap + 1, 24, kCap, 23, 2},
    {"webp one over", ".webp", 24, kCap + 1, 23, kCap, 3},
};

class CapTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(CapTest, LongerSideBecomesTheCap) {
    const CapCase& c = GetParam();
    limits::ScratchDir dir;
    const std::string path = dir / (std::string("photo") + c.extension);
    cv::Mat photo = limits::testPhoto(c.width, c.height, false);
    std::vector<int> params;
    if (std::string(c.extension) == ".webp") params = {cv::IMWRITE_WEBP_QUALITY, 101};  // lossless
    ASSERT_TRUE(cv::imwrite(path, photo, params));

    ZrMetadata metadata;
    cv::Mat loaded;
    ASSERT_TRUE(loadOrientedImage(path, metadata, loaded)) << c.name;
    ASSERT_EQ(loaded.type(), CV_8UC4);
    EXPECT_EQ(loaded.cols, c.expectedWidth) << c.name;
    EXPECT_EQ(loaded.rows, c.expectedHeight) << c.name;

    cv::Mat reference = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    ASSERT_FALSE(reference.empty());
    if (reference.cols != c.expectedWidth || reference.rows != c.expectedHeight)
        cv::resize(reference, reference, cv::Size(c.expectedWidth, c.expectedHeight), 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(reference, reference, cv::COLOR_BGR2BGRA);
    ASSERT_EQ(reference.size(), loaded.size());
    // The outermost rows and columns depend on how each resampler treats the border.
    cv::Rect inner(2, 2, loaded.cols - 4, loaded.rows - 4);
    cv::Mat difference;
    cv::absdiff(loaded(inner), reference(inner), difference);
    double worst = 0;
    cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(SizeLimits, CapTest, ::testing::ValuesIn(kCapCases),
                         [](const auto& info) { return limits::caseName(info.param.name); });

struct HugeCase {
    const char* name;
    Bytes (*bytes)();
    const char* expectedLine;  // exact error line, or nullptr for any error line
    long maxGrowthMb;          // peak memory the refusal may cost
};

// The decode budget is 1 GiB of samples; a header beyond it must cost next to nothing. A JPEG
// at its format's maximum is DCT-scaled to 16375 x 16375 (804 MB of RGB) and so is inside the
// budget: it may be allocated, but the file's data is missing and the load fails.
const HugeCase kHugeCases[] = {
    {"png 100000 x 100000", [] { return limits::pngAnnouncing(100000, 100000); },
     "E Image too large to decode: 100000 x 100000", 64},
    {"png at the format's maximum side", [] { return limits::pngAnnouncing(0x7FFFFFFF, 0x7FFFFFFF); }, nullptr, 64},
    {"png 1 x 2^31-1", [] { return limits::pngAnnouncing(1, 0x7FFFFFFF); }, nullptr, 64},
    {"tiff 100000 x 100000", [] { return limits::tiffAnnouncing(100000, 100000); }, nullptr, 64},
    {"tiff with its size tags twice, large first",
     [] { return limits::tiffWithSizeTagsTwice(32000, 16); }, "E Image too large to decode: 32000 x 32000", 64},
    {"tiff of 16-bit RGBA, big-endian, 16384 x 16384",
     [] { return limits::tiffBigEndianRgba16(16384, 16384); }, "E Image too large to decode: 16384 x 16384", 64},
    {"bmp 100000 x 100000", [] { return limits::bmpAnnouncing(100000, 100000); }, nullptr, 64},
    // Within the budget as one image, three times over it with the decoder's own two canvases.
    {"animated webp of a 16 x 16711692 canvas", [] { return limits::webpAnimationAnnouncing(16, 16711692); },
     "E Image too large to decode: 16 x 16711692", 64},
    {"bmp 100000 x -100000 (top-down)", [] { return limits::bmpAnnouncing(100000, -100000); }, nullptr, 64},
    {"jpeg 65500 x 65500", [] { return limits::jpegAnnouncing(65500, 65500); }, nullptr, 1400},
};

class HugeHeaderTest : public ::testing::TestWithParam<HugeCase> {};

// Each in a child process: a decoder that did allocate would take the test process with it.
TEST_P(HugeHeaderTest, RefusedWithALineAndBoundedMemory) {
    const HugeCase& c = GetParam();
    limits::ScratchDir dir;
    const std::string path = dir / "huge";
    const Bytes bytes = c.bytes();
    limits::writeFile(path, bytes);

    limits::ChildResult child = limits::runChild({"load", path});
    ASSERT_EQ(child.exitCode, 0) << c.name << "\n" << child.err;
    EXPECT_EQ(child.value("loaded"), "0") << c.name;
    std::vector<std::string> errors = limits::errorLines(child.err);
    EXPECT_FALSE(errors.empty()) << c.name << ": no error line";
    if (c.expectedLine) {
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.expectedLine), errors.end()) << c.name << "\n" << child.err;
    }
    EXPECT_LE(std::stol(child.value("growth_mb")), c.maxGrowthMb) << c.name;
    EXPECT_EQ(limits::readFile(path), bytes) << "the input was changed";
}

INSTANTIATE_TEST_SUITE_P(SizeLimits, HugeHeaderTest, ::testing::ValuesIn(kHugeCases),
                         [](const auto& info) { return limits::caseName(info.param.name); });

}  // namespace

namespace {

// `tessel info` reads the header and metadata only: a photo far beyond the decode budget, and
// beyond the data the file holds, is described with the size the load would give it.
TEST(SizeLimits, InfoDescribesAPhotoTooLargeToDecode) {
#ifdef TESSEL_CLI
    limits::ScratchDir dir;
    const std::string path = dir / "huge.jpg";
    limits::writeFile(path, limits::jpegAnnouncing(60000, 40000));
    limits::ChildResult cli = limits::runProgram({TESSEL_CLI, "info", "--json", path}, {}, 60);
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    for (const char* field : {"\"width\": 60000", "\"height\": 40000", "\"loadedWidth\": 8192",
                              "\"loadedHeight\": 5461"})
        EXPECT_NE(cli.out.find(field), std::string::npos) << field << "\n" << cli.out;
#else
    GTEST_SKIP() << "no command line in this build";
#endif
}

// Ten 31 KB scans of 16000 x 16000 one-bit pixels: each decodes to 256 MB of grey, and the batch
// admits them against one memory budget instead of decoding four at once (7.4 GB before). The
// figure is the peak resident size of the whole command-line process. A file over the budget
// on its own runs alone and fails with its reason; the others are still written.
TEST(SizeLimits, ABatchOfLargeScansStaysWithinTheMemoryBudget) {
#ifndef TESSEL_CLI
    GTEST_SKIP() << "no command line in this build";
#else
    limits::ScratchDir dir;
    std::vector<std::string> argv = {"/usr/bin/time", "-f", "maxrss %M", TESSEL_CLI, "apply", "--jobs", "4",
                                     "--out-dir", dir / "out"};
    const std::string oversized = dir / "deep.tiff";
    limits::writeFile(oversized, limits::tiffBigEndianRgba16(16384, 16384));
    argv.push_back(oversized);
    for (int i = 0; i < 10; ++i) {
        const std::string path = dir / ("scan" + std::to_string(i) + ".tif");
        limits::writeBilevelTiff(path, 16000, 16000);
        argv.push_back(path);
    }
    limits::ChildResult cli = limits::runProgram(argv, {}, 600);
    EXPECT_EQ(cli.exitCode, 1) << cli.err;
    EXPECT_NE(cli.err.find(oversized + ": cannot load the image: image too large to decode: 16384 x 16384"),
              std::string::npos)
        << cli.err;
    const size_t at = cli.err.rfind("maxrss ");
    ASSERT_NE(at, std::string::npos) << cli.err;
    const uint64_t peak = std::stoull(cli.err.substr(at + 7)) * 1024;
    std::printf("peak resident size of the batch: %.0f MB\n", peak / 1e6);
    // The whole process within the budget: a scan is admitted at what its load may hold (860 MB),
    // more than it does hold, so the libraries and the encoder fit beside it. Without the
    // admission four scans decode at once (1.3 GB); with a decoder that goes through libtiff's
    // RGBA raster, 2 GB each.
    EXPECT_LE(peak, kZrMaxDecodeBytes);
    for (int i = 0; i < 10; ++i) {
        ZrMetadata metadata;
        ZrImageInfo info;
        ASSERT_TRUE(readImageInfo(dir / ("out/scan" + std::to_string(i) + ".jpg"), info, metadata));
        EXPECT_EQ(info.width, 8192);
        EXPECT_EQ(info.height, 8192);
    }
#endif
}

}  // namespace
