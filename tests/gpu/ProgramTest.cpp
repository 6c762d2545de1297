// The tone and geometry programs against OpenCV references and exact formulas, one off-screen
// pass each, as the filters issue them: the input in slot 0 with its size in the size uniforms.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "gpu/Renderer.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

class ProgramTest : public test::GlTest {};

using Uniforms = std::function<void(gpu::Renderer&)>;

// One pass of program from the image in slot 0 into a new slot of outputSize; read back.
cv::Mat runPass(gpu::Renderer& renderer, const std::string& program, const cv::Mat& image, ZrSize outputSize,
                const Uniforms& uniforms) {
    test::createSlot(renderer, 0, image);
    test::onRenderQueue([&] {
        renderer.createTexture(1, outputSize, true);
        renderer.setClearColor(0xFF000000);
        renderer.useProgram(program, std::nullopt, false);
        renderer.bindTexture(0, 0);
        renderer.setSizeUniforms({image.cols, image.rows});
        if (uniforms) uniforms(renderer);
        renderer.renderToTexture(1, true);
    });
    return test::readSlot(renderer, 1);
}

cv::Mat withColour(const cv::Mat& image, const std::function<double(double)>& perChannel) {
    cv::Mat result = image.clone();
    result.forEach<cv::Vec4b>([&](cv::Vec4b& pixel, const int*) {
        for (int c = 0; c < 3; ++c) pixel[c] = cv::saturate_cast<uchar>(255.0 * perChannel(pixel[c] / 255.0));
    });
    return result;
}

// The temperature factors of the tone filters at 6500 K, by their formula in single precision.
cv::Vec3f neutralFactors() {
    float c = 65.0f;
    float green = 99.4708f * std::log(c) - 161.11957f;
    float blue = 138.51773f * std::log(c - 10.0f) - 305.0448f;
    return {1.0f, green / 255.0f, blue / 255.0f};
}

void setNeutralAdjust(gpu::Renderer& renderer, float exposureStops, float brightnessGain = 1.0f) {
    cv::Vec3f white = neutralFactors();
    renderer.setFloatUniform(0, 1.0f);  // saturation
    renderer.setFloatUniform(1, brightnessGain);
    renderer.setFloatUniform(2, exposureStops);
    renderer.setFloatUniform(3, 0.0f);  // contrast
    renderer.setVec3Uniform(white[0], white[1], white[2]);
    // What the filter derives from the two: neutral white, so the exposure's gain alone.
    float gain = std::exp2(exposureStops / 2.2f);
    renderer.set(gpu::uniforms::adjust::lightGain, gain, gain, gain, 1.0f);
}

struct ProgramCase {
    const char* name;
    const char* program;
    ZrSize outputSize;  // {0, 0}: the input's size
    Uniforms uniforms;
    std::function<cv::Mat(const cv::Mat&)> reference;
    int tolerance;  // largest difference allowed in any channel, in 8-bit levels
    ZrSize inputSize = {40, 30};
};

// Programs that move pixels without resampling, and colour operations with a closed form. The
// pixel-moving ones sample texel centres exactly, hence no tolerance.
TEST_F(ProgramTest, MatchesReferences) {
    const ProgramCase cases[] = {
        {"inv is exact", "inv", {}, nullptr,
         [](const cv::Mat& in) { return withColour(in, [](double x) { return 1 - x; }); }, 0},
        {"quickRot 0", "quickRot", {}, [](gpu::Renderer& r) { r.setIntUniform(0, 0); },
         [](const cv::Mat& in) { return in.clone(); }, 0},
        {"quickRot 90 clockwise", "quickRot", {30, 40}, [](gpu::Renderer& r) { r.setIntUniform(0, 90); },
         [](const cv::Mat& in) { cv::Mat out; cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE); return out; }, 0},
        {"quickRot 180", "quickRot", {}, [](gpu::Renderer& r) { r.setIntUniform(0, 180); },
         [](const cv::Mat& in) { cv::Mat out; cv::rotate(in, out, cv::ROTATE_180); return out; }, 0},
        {"quickRot 270", "quickRot", {30, 40}, [](gpu::Renderer& r) { r.setIntUniform(0, 270); },
         [](const cv::Mat& in) { cv::Mat out; cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE); return out; }, 0},
        {"mirror of the left half", "mirror", {}, [](gpu::Renderer& r) { r.setFloatUniform(0, 40.0f); },
         [](const cv::Mat& in) {
             cv::Mat left = in(cv::Rect(0, 0, 20, 30));
             cv::Mat mirrored, out;
             cv::flip(left, mirrored, 1);
             cv::hconcat(left, mirrored, out);
             return out;
         }, 0},
        {"freeRot by pi is a half turn", "freeRot", {},
         [](gpu::Renderer& r) {
             r.setFloatUniform(0, 3.14159f);
             r.setFloatUniform(1, 1.0f);
         },
         [](const cv::Mat& in) { cv::Mat out; cv::rotate(in, out, cv::ROTATE_180); return out; }, 0},
        {"freeRot by a quarter turn goes clockwise, as the rotation view", "freeRot", {32, 32},
         [](gpu::Renderer& r) {
             r.setFloatUniform(0, 3.14159f / 2);
             r.setFloatUniform(1, 1.0f);
         },
         [](const cv::Mat& in) { cv::Mat out; cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE); return out; }, 0,
         {32, 32}},
        {"adjust at its defaults keeps", "adjust", {}, [](gpu::Renderer& r) { setNeutralAdjust(r, 0.0f); },
         [](const cv::Mat& in) { return in.clone(); }, 1},
        // Exposure scales light in a gamma 2.2 display space: x^2.2 doubles for +1 stop.
        {"adjust +1 stop doubles light", "adjust", {}, [](gpu::Renderer& r) { setNeutralAdjust(r, 1.0f); },
         [](const cv::Mat& in) {
             return withColour(in, [](double x) { return std::min(1.0, std::pow(2 * std::pow(x, 2.2), 1 / 2.2)); });
         }, 1},
        {"adjust -1 stop halves light", "adjust", {}, [](gpu::Renderer& r) { setNeutralAdjust(r, -1.0f); },
         [](const cv::Mat& in) {
             return withColour(in, [](double x) { return std::pow(0.5 * std::pow(x, 2.2), 1 / 2.2); });
         }, 1},
        {"adjust brightness gain 2 follows its tone curve", "adjust", {},
         [](gpu::Renderer& r) { setNeutralAdjust(r, 0.0f, 2.0f); },
         [](const cv::Mat& in) { return withColour(in, [](double x) { return 2 * x / (x + 1); }); }, 1},
        {"balance at its defaults keeps", "balance", {},
         [](gpu::Renderer& r) {
             for (int i = 0; i < 3; ++i) r.setFloatUniform(i, 1.0f);
             r.setFloatUniform(3, 1.0f);
         },
         [](const cv::Mat& in) { return in.clone(); }, 1},
        {"colorTemp at 6500 K keeps", "colorTemp", {},
         [](gpu::Renderer& r) {
             cv::Vec3f white = neutralFactors();
             r.setFloatUniform(0, 1.0f);
             r.setVec3Uniform(white[0], white[1], white[2]);
         },
         [](const cv::Mat& in) { return in.clone(); }, 1},
    };
    for (const ProgramCase& each : cases) {
        SCOPED_TRACE(each.name);
        test::LogCapture log;
        cv::Mat image = test::randomImage(each.inputSize, CV_8UC4, 11);
        ZrSize outputSize = each.outputSize.width ? each.outputSize : each.inputSize;
        cv::Mat result = runPass(renderer(), each.program, image, outputSize, each.uniforms);
        cv::Mat expected = each.reference(image);
        EXPECT_LE(test::maxDifference(result, expected), each.tolerance);
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
}

// The lens programs at points whose colour follows from what they mean, on an odd-sized image
// whose middle pixel sits exactly at the centre. The gradient is gentle enough (1.3 levels per
// pixel) that the half pixel between a corner pixel's centre and the corner stays within 1 level.
TEST_F(ProgramTest, LensProgramsKeepTheirLandmarks) {
    const ZrSize size{201, 151};
    const cv::Point centre(100, 75);
    const cv::Vec4b black(0, 0, 0, 255);
    const cv::Vec4b white(255, 255, 255, 255);
    const cv::Vec4b red(0, 0, 255, 255);
    cv::Mat image = test::gradientImage(size);
    const cv::Vec4b atCentre = image.at<cv::Vec4b>(centre);
    struct Probe {
        cv::Point at;
        cv::Vec4b expected;
    };
    struct LensCase {
        const char* name;
        const char* program;
        bool whiteInput;  // tiltShift: white sharp image, black blurred one in slot 1
        Uniforms uniforms;
        std::vector<Probe> probes;
    };
    const LensCase cases[] = {
        {"vignette: centre kept, corners black", "vignette", false,
         [](gpu::Renderer& r) {
             r.setFloatUniform(0, 0.5f);
             r.setFloatUniform(1, 1.0f);
         },
         {{centre, atCentre}, {{0, 0}, black}, {{200, 150}, black}}},
        {"tiltShift along 0: a horizontal sharp band", "tiltShift", true,
         [](gpu::Renderer& r) {
             r.setFloatUniform(0, 0.2f);
             r.setFloatUniform(1, 0.0f);
         },
         {{centre, white}, {{0, 75}, white}, {{100, 0}, black}, {{100, 150}, black}}},
        {"tiltShift along a quarter turn: a vertical sharp band", "tiltShift", true,
         [](gpu::Renderer& r) {
             r.setFloatUniform(0, 0.2f);
             r.setFloatUniform(1, 3.14159f / 2);
         },
         {{centre, white}, {{100, 0}, white}, {{0, 75}, black}, {{200, 75}, black}}},
        {"fisheye: centre kept, background outside the circle", "fisheye", false,
         [](gpu::Renderer& r) {
             r.setFloatUniform(0, 0.5f);
             r.setFloatUniform(1, 1.0f);
             r.setFloatUniform(2, 0.0f);
             r.setColorUniform(0xFFFF0000);
         },
         {{centre, atCentre}, {{0, 0}, red}, {{200, 150}, red}, {{0, 75}, red}}},
        {"barrel: centre and corners stay", "barrel", false, [](gpu::Renderer& r) { r.setFloatUniform(0, 0.5f); },
         {{centre, atCentre}, {{0, 0}, image.at<cv::Vec4b>(0, 0)}, {{200, 150}, image.at<cv::Vec4b>(150, 200)}}},
    };
    for (const LensCase& each : cases) {
        SCOPED_TRACE(each.name);
        cv::Mat input = each.whiteInput ? cv::Mat(size.height, size.width, CV_8UC4, cv::Scalar(white)) : image;
        test::createSlot(renderer(), 2, cv::Mat(size.height, size.width, CV_8UC4, cv::Scalar(black)));
        cv::Mat result = runPass(renderer(), each.program, input, size, [&](gpu::Renderer& r) {
            r.bindTexture(2, 1);
            each.uniforms(r);
        });
        ASSERT_EQ(result.size(), cv::Size(size.width, size.height));
        for (const Probe& probe : each.probes) {
            cv::Vec4b got = result.at<cv::Vec4b>(probe.at);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], probe.expected[c], 1) << "at " << probe.at << " channel " << c;
        }
    }
}

// "blit" and "null" resample bilinearly with pixel centres at half-integers, as cv::resize's
// INTER_LINEAR does; both round to 8 bits, so they agree within one level.
TEST_F(ProgramTest, CopiesResampleLikeOpenCvLinear) {
    struct Resize {
        ZrSize from;
        ZrSize to;
    };
    const Resize sizes[] = {{{32, 24}, {32, 24}}, {{64, 48}, {40, 30}}, {{64, 48}, {16, 12}}, {{20, 10}, {50, 35}},
                            {{33, 17}, {21, 29}}};
    for (const char* program : {"blit", "null"}) {
        for (const Resize& size : sizes) {
            SCOPED_TRACE(std::string(program) + " " + std::to_string(size.from.width) + "x" +
                         std::to_string(size.from.height) + " to " + std::to_string(size.to.width) + "x" +
                         std::to_string(size.to.height));
            cv::Mat image = test::randomImage(size.from, CV_8UC4, 5);
            cv::Mat result = runPass(renderer(), program, image, size.to, nullptr);
            cv::Mat expected;
            cv::resize(image, expected, cv::Size(size.to.width, size.to.height), 0, 0, cv::INTER_LINEAR);
            EXPECT_LE(test::maxDifference(result, expected), 1);
            if (size.from == size.to) {
                EXPECT_EQ(test::maxDifference(result, image), 0);
            }
        }
    }
}

// "gblur@r" runs r taps on each side, with the weights it is given and the border replicated,
// as cv::filter2D does with the same kernel; "gblur" alone copies whatever weights it gets.
TEST_F(ProgramTest, TheBlurRadiusIsTheProgramsConstant) {
    const cv::Mat image = test::randomImage({23, 9}, CV_8UC4, 29);
    const float weights[8] = {0.2f, 0.1f, 0.05f, 0.03f, 0.02f, 0.01f, 0.005f, 0.002f};
    for (int radius : {0, 1, 3, 6, 8}) {
        for (int vertical : {0, 1}) {
            SCOPED_TRACE("radius " + std::to_string(radius) + (vertical ? " vertical" : " horizontal"));
            std::string program = radius == 0 ? "gblur" : "gblur@" + std::to_string(radius);
            cv::Mat result = runPass(renderer(), program, image, {23, 9}, [&](gpu::Renderer& r) {
                r.set(gpu::uniforms::gblur::nearWeights, weights[0], weights[1], weights[2], weights[3]);
                r.set(gpu::uniforms::gblur::farWeights, weights[4], weights[5], weights[6], weights[7]);
                r.set(gpu::uniforms::gblur::vertical, vertical);
            });
            cv::Mat kernel = cv::Mat::zeros(1, 2 * radius + 1, CV_32F);
            float sides = 0;
            for (int tap = 1; tap <= radius; ++tap) {
                kernel.at<float>(radius - tap) = kernel.at<float>(radius + tap) = weights[tap - 1];
                sides += weights[tap - 1];
            }
            kernel.at<float>(radius) = 1.0f - 2.0f * sides;
            if (vertical) kernel = kernel.t();
            cv::Mat expected;
            cv::filter2D(image, expected, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            EXPECT_LE(test::maxDifference(result, expected), 1);
        }
    }
}

// "reduce2" and "reduce4" make each texel the mean of the step x step block it covers, the blocks past an odd
// edge completed with the edge's copies, rounded to the nearest level; "enlarge" samples the
// part "coverage" of its input bilinearly, as cv::resize does the same crop.
TEST_F(ProgramTest, ReductionAveragesBlocksAndEnlargementStretchesThePartCovered) {
    const cv::Mat image = test::randomImage({13, 7}, CV_8UC4, 17);
    for (int step : {2, 4}) {
        SCOPED_TRACE("step " + std::to_string(step));
        const ZrSize reduced{(13 + step - 1) / step, (7 + step - 1) / step};
        cv::Mat padded;
        cv::copyMakeBorder(image, padded, 0, reduced.height * step - 7, 0, reduced.width * step - 13,
                           cv::BORDER_REPLICATE);
        cv::Mat expected;
        cv::resize(padded, expected, cv::Size(reduced.width, reduced.height), 0, 0, cv::INTER_AREA);
        cv::Mat result = runPass(renderer(), step == 4 ? "reduce4" : "reduce2", image, reduced, [](gpu::Renderer&) {});
        EXPECT_LE(test::maxDifference(result, expected), 1);
    }

    // 10 x 6 texels of which 8 x 5 are covered, enlarged to 32 x 20.
    const cv::Mat small = test::randomImage({10, 6}, CV_8UC4, 19);
    cv::Mat result = runPass(renderer(), "enlarge", small, {32, 20},
                             [](gpu::Renderer& r) { r.set(gpu::uniforms::enlarge::coverage, 0.8f, 5.0f / 6.0f); });
    cv::Mat expected;
    cv::resize(small(cv::Rect(0, 0, 8, 5)), expected, cv::Size(32, 20), 0, 0, cv::INTER_LINEAR);
    // The crop's border replicates the 8 x 5 edge where the texture has its ninth column and sixth
    // row to blend with, so only the inside compares.
    EXPECT_LE(test::maxDifference(result(cv::Rect(0, 0, 28, 17)), expected(cv::Rect(0, 0, 28, 17))), 1);
}

}  // namespace
