// Filters rendered on a real GL context (llvmpipe here) against OpenCV references: the geometry
// filters' sizes and uniforms must land the right pixels, the reduced-size blur must stay close
// to a full Gaussian, and unknown effects and styles must copy their input exactly.

#include <gtest/gtest.h>

#include <string>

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
    const cv::Mat source = test::randomImage({64, 48}, CV_8UC4, 11);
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
    // Every output pixel centre maps onto a source texel centre, so sampling is exact (within
    // one level for the interpolation's arithmetic).
    const Case cases[] = {
        {"crop", {{"x", 0.25}, {"y", 0.25}, {"w", 0.5}, {"h", 0.5}}, source(cv::Rect(16, 12, 32, 24))},
        {"crop", {{"x", 0.5}, {"y", 0.0}, {"w", 0.5}, {"h", 0.75}}, source(cv::Rect(32, 0, 32, 36))},
        {"quickRot", {{"rot", 90.0}}, rotated90},
        {"quickRot", {{"rot", -180.0}}, rotated180},
        {"quickRot", {{"rot", -90.0}}, rotated270},
        {"flip", {{"dir", 1.0}}, mirroredX},
        {"flip", {{"dir", 2.0}}, mirroredY},
        {"null", {}, source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " case " + std::to_string(&c - cases));
        EXPECT_LE(test::maxDifference(renderFilter(renderer(), c.name, c.args, source), c.expected.clone()), 1);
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

TEST_F(FilterImagesGpuTest, UnknownEffectsAndStylesCopyTheirInput) {
    const cv::Mat source = test::randomImage({40, 30}, CV_8UC4, 5);
    test::LogCapture log;
    // Parsing refuses an unknown id, but the default id 0 is not an effect either.
    EXPECT_EQ(test::maxDifference(renderFilter(renderer(), "fx", {}, source), source), 0);
    EXPECT_TRUE(log.contains("E fx: unknown effect id 0"));
}

}  // namespace
