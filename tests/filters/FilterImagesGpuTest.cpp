// Filters rendered on a real GL context (llvmpipe here) against OpenCV references: the geometry
// filters' sizes and uniforms must land the right pixels, the reduced-size blur must stay close
// to a full Gaussian, the unsharp mask close to one made with it, and unknown effects and styles
// must copy their input exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/core/ZrEnv.h"
#include "engine/api/ZrFilterRegistry.h"
#include "engine/filters/ZrBlurFilters.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

class FilterImagesGpuTest : public test::GlTest {};

// Runs the named filter from slot 0 into a new slot of its output size and reads it back.
cv::Mat renderFilter(gpu::Renderer& renderer, const std::string& name, const ZrFilterArgsMap& args,
                     const cv::Mat& source) {
    ZrFilterPtr filter = createFilter(name);
    EXPECT_TRUE(filter) << name;
    return filter ? test::renderFilter(renderer, *filter, args, source) : cv::Mat();
}

TEST_F(FilterImagesGpuTest, GeometryFiltersMovePixelsExactly) {
    // Odd sides, so that no turn or mirror maps the image onto itself by halves.
    const cv::Mat source = test::randomImage({67, 45}, CV_8UC4, 11);
    cv::Mat rotated90, rotated180, rotated270, mirroredX, mirroredY;
    cv::rotate(source, rotated90, cv::ROTATE_90_CLOCKWISE);
    cv::rotate(source, rotated180, cv::ROTATE_180);
    cv::rotate(source, rotated270, cv::ROTATE_90_COUNTERCLOCKWISE);
    cv::flip(source, mirroredX, 1);
    cv::flip(source, mirroredY, 0);
    struct Case {
        std::string name;
        ZrFilterArgsMap args;
        cv::Mat expected;
    };
    // Crops copy whole source pixels, the rectangle's origin rounded to the nearest one and its
    // size truncated, also where its edges fall between pixels; turns and mirrors copy texels.
    // Bit for bit.
    auto crop = [&source](double x, double y, double w, double h) {
        return source(cv::Rect(static_cast<int>(std::lround(x * source.cols)), static_cast<int>(std::lround(y * source.rows)),
                               static_cast<int>(w * source.cols), static_cast<int>(h * source.rows)));
    };
    const Case cases[] = {
        {"crop", {{"x", 0.25}, {"y", 0.25}, {"w", 0.5}, {"h", 0.5}}, crop(0.25, 0.25, 0.5, 0.5)},  // 16.75, 11.25
        {"crop", {{"x", 0.05}, {"y", 0.11}, {"w", 0.9}, {"h", 0.8}}, crop(0.05, 0.11, 0.9, 0.8)},  // 3.35, 4.95
        {"crop", {{"x", 0.7}, {"y", 0.0}, {"w", 0.3}, {"h", 0.75}}, crop(0.7, 0.0, 0.3, 0.75)},    // to the right edge
        {"crop", {{"x", 0.99}, {"y", 0.99}, {"w", 0.01}, {"h", 0.01}}, source(cv::Rect(66, 44, 1, 1))},
        {"quickRot", {{"rot", 90.0}}, rotated90},
        {"quickRot", {{"rot", -180.0}}, rotated180},
        {"quickRot", {{"rot", -90.0}}, rotated270},
        {"flip", {{"dir", 0.0}}, source},
        {"flip", {{"dir", 1.0}}, mirroredX},
        {"flip", {{"dir", 2.0}}, mirroredY},
        {"null", {}, source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " case " + std::to_string(&c - cases));
        EXPECT_EQ(test::maxDifference(renderFilter(renderer(), c.name, c.args, source), c.expected.clone()), 0);
    }
}

TEST_F(FilterImagesGpuTest, ReducedBlurStaysCloseToTheFullGaussian) {
    // stdev 20 of 400 pixels is sigma 8: the blur runs on a 125 x 94 copy with sigma 2.5.
    const cv::Mat source = test::structuredImage({400, 300});
    cv::Mat gpu = renderFilter(renderer(), "gblur", {{"stdev", 20.0}}, source);
    cv::Mat reference;
    cv::GaussianBlur(source, reference, cv::Size(49, 49), 8.0, 8.0, cv::BORDER_REPLICATE);
    ASSERT_EQ(gpu.size(), reference.size());
    // The bilinear reduction and enlargement cost a little accuracy next to hard edges (about
    // 53 dB and 4 levels at most here); the unblurred source is only 30 dB from the reference.
    EXPECT_GT(cv::PSNR(gpu, reference), 45.0);
    EXPECT_LE(test::maxDifference(gpu, reference), 6);
    EXPECT_LT(cv::PSNR(source, reference), 32.0) << "the blur must matter for the comparison to mean anything";
}

TEST_F(FilterImagesGpuTest, FullSizeBlurIsTheExactGaussian) {
    // Up to sigma 2.5 the blur runs on the image itself: it must be the Gaussian, cut at
    // ceil(3 sigma) taps and normalised there, with the replicated border, rounded twice to 8
    // bits (between its passes and at the end). Noise on odd sides, so that every weight and the
    // border show.
    const cv::Mat source = test::randomImage({201, 143}, CV_8UC4, 21);
    for (double sigma : {0.4, 1.0, 1.7, 2.5}) {
        SCOPED_TRACE("sigma " + std::to_string(sigma));
        cv::Mat gpu = renderFilter(renderer(), "gblur", {{"stdev", sigma * 1000.0 / 201.0}}, source);
        cv::Mat exact;
        source.convertTo(exact, CV_32FC4);
        int side = 2 * static_cast<int>(std::ceil(3.0 * sigma)) + 1;
        cv::GaussianBlur(exact, exact, cv::Size(side, side), sigma, sigma, cv::BORDER_REPLICATE);
        exact.convertTo(exact, CV_8UC4);
        ASSERT_EQ(gpu.size(), exact.size());
        EXPECT_LE(test::maxDifference(gpu, exact), 1);
        EXPECT_GT(test::maxDifference(source, exact), 20) << "the blur must matter for the comparison to mean anything";
    }
}

// 1200 x 800, black, with identical white lines two pixels wide every 100 pixels (at x = 50,
// 150, ...): every line sits at another phase of the blur's reduced grid.
cv::Mat lineImage() {
    cv::Mat image(800, 1200, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    for (int x = 50; x < 1200; x += 100) image.colRange(x, x + 2).setTo(cv::Scalar(255, 255, 255, 255));
    return image;
}

// Green of the middle row from x - 50 to x + 50 around each line.
std::vector<std::vector<int>> lineProfiles(const cv::Mat& image) {
    std::vector<std::vector<int>> profiles;
    for (int x = 50; x < 1200; x += 100) {
        std::vector<int> profile;
        for (int dx = -50; dx < 50; ++dx) {
            int column = std::clamp(x + dx, 0, image.cols - 1);
            profile.push_back(image.at<cv::Vec4b>(image.rows / 2, column)[1]);
        }
        profiles.push_back(profile);
    }
    return profiles;
}

int largestDifference(const std::vector<int>& a, const std::vector<int>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

TEST_F(FilterImagesGpuTest, StrongBlursKeepEqualLinesEqual) {
    const cv::Mat source = lineImage();
    // stdev 20 of 1200 pixels is sigma 24: the blur runs on a copy reduced 16 times.
    cv::Mat gpu = renderFilter(renderer(), "gblur", {{"stdev", 20.0}}, source);
    cv::Mat reference;
    cv::GaussianBlur(source, reference, cv::Size(), 24.0, 24.0, cv::BORDER_REPLICATE);
    std::vector<std::vector<int>> blurred = lineProfiles(gpu);
    std::vector<std::vector<int>> expected = lineProfiles(reference);
    ASSERT_EQ(expected[0][50], 8) << "510 / (sqrt(2 pi) 24) above black";
    auto peak = [](const std::vector<int>& profile) { return *std::max_element(profile.begin(), profile.end()); };
    for (size_t line = 0; line < blurred.size(); ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        EXPECT_LE(std::abs(peak(blurred[line]) - peak(blurred[0])), 2) << "equal lines stay equal";
        EXPECT_LE(largestDifference(blurred[line], expected[line]), 2) << "and close to the Gaussian";
    }

    // Local tone mapping against the blurred base: an aliased base left dark halos beside some
    // lines only. The halos must be equally deep beside every line; elsewhere the profiles may
    // differ by the base's (3 levels between lines, each within 1.5 of the Gaussian) times the
    // detail gain of micro 1 (2.25): 7 levels.
    cv::Mat hdr = renderFilter(renderer(), "hdr", {{"macro", 1.0}, {"micro", 1.0}}, source);
    std::vector<std::vector<int>> toned = lineProfiles(hdr);
    auto darkest = [](const std::vector<int>& profile) { return *std::min_element(profile.begin(), profile.end()); };
    EXPECT_LT(darkest(toned[0]), toned[0][0]) << "a halo beside the line";
    for (size_t line = 1; line < toned.size(); ++line) {
        SCOPED_TRACE("hdr line " + std::to_string(line));
        EXPECT_LE(std::abs(darkest(toned[line]) - darkest(toned[0])), 2);
        EXPECT_LE(largestDifference(toned[line], toned[0]), 7);
    }
}

TEST_F(FilterImagesGpuTest, ReducedBlurMatchesOpenCvUpToSigmaEighty) {
    // 800 x 600 of soft shapes with fine noise over them: the noise shows any aliasing of the
    // reduction, the shapes any error of the enlargement.
    cv::Mat source = test::structuredImage({800, 600});
    cv::Mat noise = test::randomImage({800, 600}, CV_8UC4, 9);
    cv::addWeighted(source, 0.6, noise, 0.4, 0.0, source);
    source.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 255; });
    struct Case {
        double sigma;
        // What the comparison must reach. Measured on llvmpipe: 53.0, 53.5, 53.0, 52.2 and
        // 48.7 dB (the single bilinear sample of the reduction gave 48.7 to 40.5). Near the edges
        // the reduced copy replicates a block's mean instead of the edge pixel, up to 13 levels.
        double decibels;
    };
    for (Case c : {Case{4, 51}, Case{8, 51}, Case{20, 51}, Case{40, 50}, Case{80, 47}}) {
        SCOPED_TRACE("sigma " + std::to_string(c.sigma));
        cv::Mat gpu = renderFilter(renderer(), "gblur", {{"stdev", c.sigma * 1000.0 / 800.0}}, source);
        cv::Mat reference;
        cv::GaussianBlur(source, reference, cv::Size(), c.sigma, c.sigma, cv::BORDER_REPLICATE);
        double decibels = cv::PSNR(gpu, reference);
        std::printf("gblur sigma %g: %.1f dB from cv::GaussianBlur, %d levels at most\n", c.sigma, decibels,
                    test::maxDifference(gpu, reference));
        EXPECT_GE(decibels, c.decibels);
        EXPECT_LT(cv::PSNR(source, reference), 30.0) << "the blur must matter for the comparison to mean anything";
    }
}

// The unsharp mask as the "usm" program defines it, in floating point with a full Gaussian:
// src + amount (src - blurred) on each colour channel whose difference exceeds thres.
cv::Mat referenceUnsharpMask(const cv::Mat& source, double sigma, double amount, double thres) {
    cv::Mat original, blurred;
    source.convertTo(original, CV_32FC4, 1.0 / 255.0);
    cv::GaussianBlur(original, blurred, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
    cv::Mat sharpened = original.clone();
    sharpened.forEach<cv::Vec4f>([&](cv::Vec4f& pixel, const int* at) {
        const cv::Vec4f& blur = blurred.at<cv::Vec4f>(at[0], at[1]);
        for (int channel = 0; channel < 3; ++channel) {
            float detail = pixel[channel] - blur[channel];
            bool kept = std::abs(detail) >= thres && std::abs(detail) >= 1e-6f;
            pixel[channel] = std::clamp(pixel[channel] + static_cast<float>(amount) * detail * (kept ? 1.0f : 0.0f),
                                        0.0f, 1.0f);
        }
    });
    cv::Mat result;
    sharpened.convertTo(result, CV_8UC4, 255.0);
    return result;
}

TEST_F(FilterImagesGpuTest, UnsharpMaskMatchesOpenCvReference) {
    // Soft shapes with a little fine noise, so that there is detail at every scale to sharpen;
    // sides that no halving divides, so that the reduced blur covers more than the image.
    cv::Mat source = test::structuredImage({803, 601});
    cv::Mat noise = test::randomImage({803, 601}, CV_8UC4, 7);
    cv::addWeighted(source, 0.85, noise, 0.15, 0.0, source);
    source.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 255; });
    struct Case {
        double sigma;
        double val;
        double thres;
        // What the comparison must reach. Measured on llvmpipe, the same whether the usm pass
        // samples the blur at its working size or reads it enlarged to full size: 59.4, 56.3,
        // 56.2, 51.2, 50.6 and 45.2 dB, and 1, 4, 4, 8, 8 and 16 levels at most. The largest
        // differences are the blur's own next to hard edges (see the blur's comparison above)
        // times the amount; with a threshold, pixels whose difference lies at it flip between
        // sharpened and not (amount x thres = 13 levels).
        double decibels;
        int levels;
    };
    const Case cases[] = {
        {1.5, 0.5, 0.0, 58, 2},  // at full size
        {4, 0.5, 0.0, 55, 6},    // one halving
        {8, 0.5, 0.0, 55, 6},    // two
        {8, 1.0, 0.0, 50, 11},   // amount 2 doubles the blur's error
        {20, 1.0, 0.0, 49, 11},  // three
        {8, 0.5, 0.05, 44, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sigma " + std::to_string(c.sigma) + " val " + std::to_string(c.val) + " thres " +
                     std::to_string(c.thres));
        cv::Mat gpu = renderFilter(renderer(), "usm",
                                   {{"stdev", c.sigma * 1000.0 / 803.0}, {"val", c.val}, {"thres", c.thres}}, source);
        cv::Mat reference = referenceUnsharpMask(source, c.sigma, 2.0 * c.val, c.thres);
        ASSERT_EQ(gpu.size(), reference.size());
        double decibels = cv::PSNR(gpu, reference);
        int levels = test::maxDifference(gpu, reference);
        std::printf("usm sigma %g val %g thres %g: %.1f dB from the OpenCV reference, %d levels at most\n", c.sigma,
                    c.val, c.thres, decibels, levels);
        EXPECT_GE(decibels, c.decibels);
        EXPECT_LE(levels, c.levels);
        EXPECT_LT(cv::PSNR(source, reference), 40.0) << "the sharpening must matter for the comparison to mean anything";
    }
}

TEST_F(FilterImagesGpuTest, UnknownEffectsAndStylesCopyTheirInput) {
    const cv::Mat source = test::randomImage({40, 30}, CV_8UC4, 5);
    test::LogCapture log;
    // Parsing refuses an unknown id, but the default id 0 is not an effect either.
    EXPECT_EQ(test::maxDifference(renderFilter(renderer(), "fx", {}, source), source), 0);
    EXPECT_TRUE(log.contains("E fx: unknown effect id 0"));
}

}  // namespace
