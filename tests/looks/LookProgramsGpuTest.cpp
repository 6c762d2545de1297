// The look, blur and effect programs on a real GL context (llvmpipe here), against independent
// references: the processor look path (the thumbnails' integer arithmetic), OpenCV's Gaussian
// blur, and the source image itself.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterArgs.h"
#include "engine/filters/ZrBlurFilters.h"
#include "engine/filters/ZrEffects.h"
#include "engine/filters/ZrLooks.h"
#include "gpu/RendererHolder.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

// Opaque random pixels: every look and effect gets colours from all over the cube.
cv::Mat opaqueRandom(ZrSize size, uint64_t seed) {
    cv::Mat image = test::randomImage(size, CV_8UC4, seed);
    // forEach may spread the rows over several threads; that is fine here because each call writes
    // only the alpha of its own pixel.
    image.forEach<cv::Vec4b>([](cv::Vec4b& px, const int*) { px[3] = 255; });
    return image;
}

// glGetError reads the context that is current on the calling thread, so the call has to run on
// the render queue. It also clears the flag it returns, so an error from one look or effect is not
// reported again for the next.
GLenum glErrorOnQueue() {
    return test::onRenderQueue([&] { return glGetError(); });
}

// The error lines logged so far, one per line of text; empty when there were none.
std::string errorLines(const test::LogCapture& log) {
    std::string errors;
    // Searching backwards from position 0 can match only at the very start, so "E " in the middle
    // of a message is not counted as an error line.
    for (const std::string& line : log.lines())
        if (line.rfind("E ", 0) == 0) errors += line + "\n";
    return errors;
}

class LookProgramsGpuTest : public test::GlTest {};

TEST_F(LookProgramsGpuTest, EveryLookMatchesTheProcessorPathWithinTwoLevels) {
    const cv::Mat source = opaqueRandom({48, 40}, 7);
    // One capture spans the whole loop and is checked once at the end, while GL errors are polled
    // after each look so that the trace names the look that caused them.
    test::LogCapture log;
    for (const ZrLook& look : lookTable().looks()) {
        SCOPED_TRACE("look " + std::to_string(look.id));
        ZrFilterLut filter;
        // The strength stays at 1.0 because the processor call takes no strength argument, so only
        // the full look can be compared.
        cv::Mat gpu = test::renderFilter(renderer(), filter, {{"id", static_cast<double>(look.id)}, {"val", 1.0}}, source);
        // The processor path writes into the image it is given. Without the clone the source would
        // change and the later looks would start from the wrong pixels.
        cv::Mat processor = source.clone();
        ASSERT_TRUE(applyLookOnProcessor(look.id, processor));
        EXPECT_LE(test::maxDifference(gpu, processor), 2);
        // A difference above 4 from the source, with at most 2 between the two paths, also proves
        // that the processor path changed the image: where the GPU is off by 5, the processor
        // result is off by at least 3.
        if (look.id == 0)
            EXPECT_EQ(test::maxDifference(gpu, source), 0) << "No Filter leaves the image as it was";
        else
            EXPECT_GT(test::maxDifference(gpu, source), 4) << "the look changes the image";
        EXPECT_EQ(glErrorOnQueue(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_EQ(errorLines(log), "");
}

TEST_F(LookProgramsGpuTest, LookStrengthMixesWithTheOriginal) {
    const cv::Mat source = opaqueRandom({32, 24}, 11);
    // 300 is a cube look and 110 a curves look whose own strength is 1.17, so both programs have
    // to honour the mix, and a strength above one must still vanish at val 0.
    for (int id : {300, 110}) {
        SCOPED_TRACE("look " + std::to_string(id));
        ZrFilterLut filter;
        cv::Mat none = test::renderFilter(renderer(), filter, {{"id", static_cast<double>(id)}, {"val", 0.0}}, source);
        EXPECT_LE(test::maxDifference(none, source), 1);
        cv::Mat full = test::renderFilter(renderer(), filter, {{"id", static_cast<double>(id)}, {"val", 1.0}}, source);
        cv::Mat half = test::renderFilter(renderer(), filter, {{"id", static_cast<double>(id)}, {"val", 0.5}}, source);
        cv::Mat expected;
        // Half strength should be the plain average: a channel of 100 that the full look turns
        // into 180 should come out as 140. The tolerance of one level is needed because the full
        // result was already rounded to 8 bits.
        cv::addWeighted(source, 0.5, full, 0.5, 0.0, expected);
        EXPECT_LE(test::maxDifference(half, expected), 1);
    }
}

// Alpha is dropped because PSNR averages the squared error over all channels: a fourth channel
// equal in both images would cut the mean by a quarter and raise the figure by about 1.25 dB.
double psnr(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat a3, b3;
    cv::cvtColor(a, a3, cv::COLOR_BGRA2BGR);
    cv::cvtColor(b, b3, cv::COLOR_BGRA2BGR);
    return cv::PSNR(a3, b3);
}

TEST_F(LookProgramsGpuTest, GaussianBlurMatchesOpenCvAtFortyDecibels) {
    // Full-size working textures (sigma <= 2.5), so the blur passes alone decide the result;
    // edges are clamped, which is OpenCV's replicated border.
    const cv::Mat source = test::structuredImage({120, 90});
    cv::Mat noisy = source.clone();
    cv::Mat noise = opaqueRandom({120, 90}, 3);
    // The 30 percent of noise supplies pixel-level detail. On a smooth image the smallest sigma
    // would change so little that the unblurred input could reach 40 dB as well.
    cv::addWeighted(source, 0.7, noise, 0.3, 0.0, noisy);
    for (double sigma : {0.8, 1.5, 2.5}) {
        SCOPED_TRACE("sigma " + std::to_string(sigma));
        test::createSlot(renderer(), 0, noisy);
        // The filter takes its deviation in thousandths of the image width, not in pixels. A sigma
        // of 1.5 on this 120 pixel image becomes 12.5, and 12.5 x 120 / 1000 gives the 1.5 back.
        const float stdev = static_cast<float>(sigma * 1000.0 / 120.0);
        int target = test::onRenderQueue([&] {
            ZrEnv env(renderer());
            int dst = env.renderer.newTexture({120, 90}, true);
            gaussianBlur(env, 0, dst, stdev);
            return dst;
        });
        cv::Mat gpu = test::readSlot(renderer(), target);
        cv::Mat reference;
        // The empty size lets OpenCV derive the kernel from sigma; for 8-bit images a sigma of 2.5
        // gives 17 taps.
        cv::GaussianBlur(noisy, reference, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
        // 40 dB is a root mean square error of 2.55 levels, since 255 / 2.55 is 100 and 20
        // log10(100) is 40.
        EXPECT_GE(psnr(gpu, reference), 40.0);
        EXPECT_LT(psnr(noisy, reference), 40.0) << "the blur must matter for the comparison to mean anything";
    }
}

TEST_F(LookProgramsGpuTest, GblurWithSigmaZeroCopies) {
    const cv::Mat source = opaqueRandom({20, 12}, 5);
    test::createSlot(renderer(), 0, source);
    int target = test::onRenderQueue([&] {
        // The local name hides the member function from its own initializer onwards, so the call
        // needs this-> to compile.
        gpu::Renderer& renderer = this->renderer();
        int dst = renderer.newTexture({20, 12}, true);
        renderer.useProgram("gblur", std::nullopt, false);
        renderer.bindTexture(0, 0);
        renderer.setSizeUniforms({20, 12});
        // A Gaussian weight divides by sigma squared, so zero has no ordinary kernel. The program
        // has to treat it as a plain copy, and the comparison below allows no difference at all.
        renderer.setFloatUniform(0, 0.0f);
        renderer.setFloatUniform(1, 1.0f);
        // The draw uses the program, texture and uniforms selected above, so it has to come after
        // them.
        renderer.renderToTexture(dst, true);
        return dst;
    });
    EXPECT_EQ(test::maxDifference(test::readSlot(renderer(), target), source), 0);
}

TEST_F(LookProgramsGpuTest, EveryEffectRendersChangesTheImageAndKeepsTheSizeRule) {
    // Large enough that the borrowed tilt-shift blur (stdev 5: a sigma of 1.2 pixels here) shows.
    const cv::Mat source = test::structuredImage({240, 160});
    test::LogCapture log;
    for (const auto& [id, row] : fxTable()) {
        SCOPED_TRACE("fx " + std::to_string(id) + " " + row.program);
        ZrFilterFx filter;
        // The mirror widens the picture to 2 x (0.15 + 0.7 val) of its width, 307 pixels at val
        // 0.7; all others keep the width.
        const bool mirror = row.program == "mirror";
        // At val 0.5 the mirror's factor would be 2 x (0.15 + 0.35) = 1, which hides the widening.
        // At 0.7 it is 1.28, and 240 x 1.28 = 307.2 is cut to 307 whole pixels.
        cv::Mat result = test::renderFilter(renderer(), filter, {{"id", static_cast<double>(id)}, {"val", mirror ? 0.7 : 0.5}}, source);
        const int expectedWidth = mirror ? 307 : 240;
        EXPECT_EQ(result.cols, expectedWidth);
        EXPECT_EQ(result.rows, 160);
        // The images must have equal sizes to be compared, so the wider mirror result is cropped
        // to the first 240 columns. colRange only makes a view; no pixels are copied.
        cv::Mat sameWidth = result.colRange(0, std::min(result.cols, 240));
        EXPECT_GT(test::maxDifference(sameWidth, source.colRange(0, sameWidth.cols)), 4) << "no visible effect";
        EXPECT_EQ(glErrorOnQueue(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_EQ(errorLines(log), "");
    // The noise effects ran on the shared noise texture, which stays in its slot.
    const ZrSize noise = test::onRenderQueue([&] { return renderer().textureSize(gpu::Renderer::kNoiseTexture); });
    EXPECT_EQ(noise.width, 1280.0);
    EXPECT_EQ(noise.height, 1280.0);
}

TEST_F(LookProgramsGpuTest, ToneMappingAndSharpeningRespondToTheirControls) {
    const cv::Mat source = test::structuredImage({64, 48});
    struct Case {
        const char* filter;
        ZrFilterArgsMap args;
        bool changes;
    };
    const Case cases[] = {
        {"usm", {{"val", 0.0}}, false},          // amount 0
        {"usm", {{"val", 0.5}, {"stdev", 20.0}}, true},
        {"usm", {{"val", 0.5}, {"stdev", 20.0}, {"thres", 1.0}}, false},  // nothing exceeds the threshold
        {"hdr", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Each row gets a new filter, so an argument that a row leaves out, such as the threshold,
        // cannot be left over from the row before. The base pointer lets both filter types go
        // through the same call.
        std::unique_ptr<IZrFilter> filter;
        if (std::string(c.filter) == "usm")
            filter = std::make_unique<ZrFilterUsm>();
        else
            filter = std::make_unique<ZrFilterHdr>();
        cv::Mat result = test::renderFilter(renderer(), *filter, c.args, source);
        if (c.changes)
            EXPECT_GT(test::maxDifference(result, source), 4);
        else
            EXPECT_LE(test::maxDifference(result, source), 1);
    }
}

}  // namespace
