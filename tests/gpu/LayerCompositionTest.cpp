// Screen frames into an OffscreenLayer, read back upright, the way the render pipeline composes
// its plain, split and rotation views; and the load / clear rules of passes.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "gpu/Renderer.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

class LayerCompositionTest : public test::GlTest {};

constexpr uint32_t kClear = 0xFF336699;              // A FF, R 33, G 66, B 99
const cv::Vec4b kClearBytes(0x99, 0x66, 0x33, 0xFF);  // as B, G, R, A in memory

cv::Mat filled(const cv::Mat& like, cv::Vec4b colour) { return cv::Mat(like.size(), CV_8UC4, cv::Scalar(colour)); }

cv::Mat resized(const cv::Mat& image, int width, int height) {
    cv::Mat out;
    cv::resize(image, out, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    return out;
}

// composePlain: blit:scale of slot `index`, fitted into the drawable with zoom and pan.
void plainFrame(gpu::Renderer& renderer, int index, ZrSize image, ZrSize drawable, float zoom, float panX,
                float panY) {
    renderer.setImageAspect(static_cast<double>(image.width) / image.height,
                            static_cast<double>(drawable.width) / drawable.height);
    renderer.setClearColor(kClear);
    ASSERT_TRUE(renderer.beginScreenRender());
    renderer.useProgram("blit", std::string("scale"), false);
    renderer.bindTexture(index, 0);
    renderer.setVertexFloatUniform(0, zoom);
    renderer.setVertexFloatUniform(1, panX);
    renderer.setVertexFloatUniform(2, panY);
    renderer.screenRenderPass();
    renderer.endScreenRender();
}

TEST_F(LayerCompositionTest, PlainViewLetterboxesWithTheClearColour) {
    struct Case {
        const char* name;
        ZrSize drawable;
        cv::Rect imageArea;
    };
    const Case cases[] = {
        {"wide image, square drawable: bars above and below", {40, 40}, {0, 10, 40, 20}},
        {"wide image, wider drawable: bars left and right", {80, 20}, {20, 0, 40, 20}},
        {"same aspect: no bars", {60, 30}, {0, 0, 60, 30}},
    };
    cv::Mat image = test::gradientImage({20, 10});
    test::createSlot(renderer(), 1, image);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        gpu::OffscreenLayer& layer = attachLayer(each.drawable);
        test::onRenderQueue([&] { plainFrame(renderer(), 1, {20, 10}, each.drawable, 1.0f, 0.0f, 0.0f); });
        cv::Mat frame = layer.lastFrame();
        ASSERT_EQ(frame.size(), cv::Size(each.drawable.width, each.drawable.height));
        cv::Mat expected = filled(frame, kClearBytes);
        resized(image, each.imageArea.width, each.imageArea.height).copyTo(expected(each.imageArea));
        EXPECT_LE(test::maxDifference(frame, expected), 1);
    }
}

// Zoom scales the fitted image about the drawable's centre; pans move it by fractions of the
// drawable, x to the right and y downwards. Here the 20 x 20 image fills a 40 x 40 drawable, so
// at zoom 2 it spans 80 x 80 pixels, centred and then moved by the pan.
TEST_F(LayerCompositionTest, ZoomAndPanPlaceTheImage) {
    struct Case {
        float zoom, panX, panY;
        cv::Point topLeft;  // of the zoomed image in the drawable
    };
    const Case cases[] = {{2.0f, 0.0f, 0.0f, {-20, -20}}, {2.0f, 0.25f, 0.0f, {-10, -20}},
                          {2.0f, 0.0f, 0.125f, {-20, -15}}, {2.0f, -0.25f, -0.375f, {-30, -35}}};
    cv::Mat image = test::gradientImage({20, 20});
    test::createSlot(renderer(), 1, image);
    gpu::OffscreenLayer& layer = attachLayer({40, 40});
    cv::Mat zoomed = resized(image, 80, 80);
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << each.zoom << " pan " << each.panX << ", " << each.panY);
        test::onRenderQueue([&] { plainFrame(renderer(), 1, {20, 20}, {40, 40}, each.zoom, each.panX, each.panY); });
        cv::Mat expected = zoomed(cv::Rect(-each.topLeft.x, -each.topLeft.y, 40, 40));
        EXPECT_LE(test::maxDifference(layer.lastFrame(), expected), 1);
    }
}

// composeSplit: the edited image, then the source over the part before the divider.
TEST_F(LayerCompositionTest, SplitShowsTheSourceBeforeTheDivider) {
    struct Case {
        float splitValue;
        cv::Rect sourceArea;
    };
    const ZrSize drawable{40, 20};
    const Case cases[] = {
        {0.25f, {0, 0, 10, 20}},   // vertical divider at x = 10
        {0.5f, {0, 0, 20, 20}},    //
        {-0.25f, {0, 0, 40, 5}},   // horizontal divider at y = 5, source above
        {-0.75f, {0, 0, 40, 15}},  //
    };
    const cv::Vec4b edited(200, 10, 10, 255);
    const cv::Vec4b source(10, 10, 200, 255);
    test::createSlot(renderer(), 0, cv::Mat(10, 20, CV_8UC4, cv::Scalar(source)));
    test::createSlot(renderer(), 2, cv::Mat(10, 20, CV_8UC4, cv::Scalar(edited)));
    gpu::OffscreenLayer& layer = attachLayer(drawable);
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << "split " << each.splitValue);
        test::onRenderQueue([&] {
            gpu::Renderer& renderer = this->renderer();
            renderer.setImageAspect(2.0, 2.0);
            renderer.setClearColor(kClear);
            ASSERT_TRUE(renderer.beginScreenRender());
            renderer.useProgram("blit", std::string("scale"), false);
            renderer.bindTexture(2, 0);
            renderer.setVertexFloatUniform(0, 1.0f);
            renderer.screenRenderPass();
            renderer.useProgram("split", std::string("scale"), true);
            renderer.bindTexture(0, 0);
            renderer.setVertexFloatUniform(0, 1.0f);
            renderer.setFloatUniform(0, static_cast<float>(drawable.width));
            renderer.setFloatUniform(1, static_cast<float>(drawable.height));
            renderer.setFloatUniform(2, each.splitValue);
            renderer.screenRenderPass();
            renderer.endScreenRender();
        });
        cv::Mat frame = layer.lastFrame();
        cv::Mat expected = filled(frame, edited);
        expected(each.sourceArea).setTo(cv::Scalar(source));
        EXPECT_EQ(test::maxDifference(frame, expected), 0);
    }
}

// composeRotation: the output turned clockwise by the angle in drawable pixels, then the mask
// colour blended outside the crop rectangle (aspect of the output fitted in the drawable).
TEST_F(LayerCompositionTest, RotationViewTurnsClockwiseAndMasksOutsideTheCrop) {
    const ZrSize drawable{40, 40};
    cv::Mat output = test::gradientImage({20, 10});
    test::createSlot(renderer(), 2, output);
    gpu::OffscreenLayer& layer = attachLayer(drawable);
    test::onRenderQueue([&] {
        gpu::Renderer& renderer = this->renderer();
        renderer.setImageAspect(2.0, 1.0);
        renderer.setClearColor(kClear);
        ASSERT_TRUE(renderer.beginScreenRender());
        renderer.useProgram("blit", std::string("rot"), false);
        renderer.bindTexture(2, 0);
        renderer.setVertexFloatUniform(0, 40.0f);
        renderer.setVertexFloatUniform(1, 40.0f);
        renderer.setVertexFloatUniform(2, 1.0f);
        renderer.setVertexFloatUniform(3, 3.14159265f / 2);
        renderer.screenRenderPass();
        renderer.resetImageAspect();
        renderer.setClearColor(0xFF000000);
        renderer.useProgram("rotmask", std::nullopt, true);
        renderer.setColorUniform(0x80FFFFFF);
        renderer.setFloatUniform(0, 2.0f);
        renderer.setFloatUniform(1, 1.0f);
        renderer.screenRenderPass();
        renderer.endScreenRender();
    });
    cv::Mat frame = layer.lastFrame();

    // The fitted 40 x 20 output turned a quarter clockwise: 20 x 40, centred.
    cv::Mat turned;
    cv::rotate(resized(output, 40, 20), turned, cv::ROTATE_90_CLOCKWISE);
    cv::Mat unmasked = filled(frame, kClearBytes);
    turned.copyTo(unmasked(cv::Rect(10, 0, 20, 40)));
    // The crop rectangle is the fitted 2:1 area, rows 10..29; white at half alpha elsewhere.
    cv::Mat expected = unmasked.clone();
    for (int y = 0; y < 40; ++y) {
        if (y >= 10 && y < 30) continue;
        for (int x = 0; x < 40; ++x) {
            cv::Vec4b& pixel = expected.at<cv::Vec4b>(y, x);
            const double a = 0x80 / 255.0;
            for (int c = 0; c < 3; ++c) pixel[c] = cv::saturate_cast<uchar>(255 * a + pixel[c] * (1 - a));
            pixel[3] = 255;
        }
    }
    EXPECT_LE(test::maxDifference(frame, expected), 1);
}

TEST_F(LayerCompositionTest, NoDrawableSkipsTheFrameWithItsLogLine) {
    test::createSlot(renderer(), 1, test::gradientImage({8, 8}));
    gpu::OffscreenLayer& layer = attachLayer({8, 8});
    test::onRenderQueue([&] { plainFrame(renderer(), 1, {8, 8}, {8, 8}, 1.0f, 0.0f, 0.0f); });
    ASSERT_EQ(layer.presentedFrames(), 1);
    cv::Mat shown = layer.lastFrame();

    layer.setDrawablesAvailable(false);
    test::LogCapture log;
    test::onRenderQueue([&] {
        gpu::Renderer& renderer = this->renderer();
        EXPECT_FALSE(renderer.beginScreenRender());
        renderer.useProgram("inv", std::nullopt, false);
        renderer.screenRenderPass();
        renderer.endScreenRender();
    });
    EXPECT_EQ(log.lines(), std::vector<std::string>{"E Renderer: Failed to get next drawable"});
    EXPECT_EQ(layer.presentedFrames(), 1);
    EXPECT_EQ(test::maxDifference(layer.lastFrame(), shown), 0);
}

// With blending off a pass clears its target to the clear colour and overwrites the quad; with
// blending on it loads the target and blends over it (source alpha; alpha factors one).
TEST_F(LayerCompositionTest, PassesClearOrLoadByTheirBlending) {
    const cv::Vec4b before(40, 80, 120, 200);
    const cv::Vec4b drawn(240, 160, 0, 64);
    cv::Mat source(4, 8, CV_8UC4, cv::Scalar(drawn));
    test::createSlot(renderer(), 0, source);
    for (bool blending : {false, true}) {
        SCOPED_TRACE(blending ? "blending" : "no blending");
        test::createSlot(renderer(), 1, cv::Mat(8, 8, CV_8UC4, cv::Scalar(before)));
        test::onRenderQueue([&] {
            gpu::Renderer& renderer = this->renderer();
            renderer.setImageAspect(2.0, 1.0);  // the quad covers rows 2..5 of the square target
            renderer.setClearColor(kClear);
            renderer.useProgram("blit", std::nullopt, blending);
            renderer.bindTexture(0, 0);
            renderer.renderToTexture(1, true);
        });
        cv::Mat expected(8, 8, CV_8UC4, cv::Scalar(blending ? before : kClearBytes));
        cv::Vec4b inside = drawn;
        if (blending) {
            const double a = drawn[3] / 255.0;
            for (int c = 0; c < 3; ++c) inside[c] = cv::saturate_cast<uchar>(drawn[c] * a + before[c] * (1 - a));
            inside[3] = cv::saturate_cast<uchar>(drawn[3] + before[3]);
        }
        expected(cv::Rect(0, 2, 8, 4)).setTo(cv::Scalar(inside));
        EXPECT_LE(test::maxDifference(test::readSlot(renderer(), 1), expected), 1);
    }
}

}  // namespace
