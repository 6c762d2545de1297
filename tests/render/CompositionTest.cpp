// What a frame draws on screen in each view mode, and what it does without a usable drawable.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingRenderer.h"

namespace {

using test::EventKind;
using test::FilterPass;
using test::PassRecord;

// The stub filter's 4000 x 3000 output fits this drawable at full height: its quad spans x from
// -2/3 to 2/3 and y from -1 to 1.
constexpr ZrSize kDrawable{1000, 500};

class Composition : public ::testing::Test {
protected:
    void SetUp() override {
        renderer->setLayer(kDrawable);
        context().pendingImage = test::patternImage(8, 6);
        ASSERT_TRUE(test::pushStub(engine, "a", {{"width", 4000.0}, {"height", 3000.0}}));
        // Both colours are packed as alpha, red, green, blue. The first clears the screen behind
        // the picture, the second is the mask colour of the rotation view.
        engine.setWinBgColor(0xFF202020, 0x80102030);
        // Three different values, none of them neutral, so swapped or forgotten uniforms show up
        // in expectZoom.
        engine.setZoom(1.5, 0.25, -0.125);
    }

    ZrEngine::Context& context() { return EngineInternals::context(engine); }

    // One frame after the stack is up to date, so only the screen passes show.
    std::vector<PassRecord> composedFrame() {
        // The first render runs the filter and brings the stack up to date. Its events are then
        // cleared, so the second render shows what composing costs by itself: no texture pass at
        // all.
        engine.render();
        renderer->clearEvents();
        engine.render();
        EXPECT_TRUE(renderer->texturePasses().empty());
        return renderer->screenPasses();
    }

    static void expectFittedQuad(const PassRecord& pass) {
        // The output's aspect is 4/3 and the drawable's is 2, so at full height the quad covers
        // (4/3) / 2 = 2/3 of the width on either side of the centre.
        const float halfWidth = (4.0f / 3.0f) / 2.0f;
        // Each vertex takes four floats and starts with x and y, so indices 0 and 1 are the first
        // corner, 4 is the x of the second and 9 the y of the third.
        EXPECT_NEAR(pass.vertexData[0], halfWidth, 1e-6);
        EXPECT_NEAR(pass.vertexData[4], -halfWidth, 1e-6);
        EXPECT_NEAR(pass.vertexData[1], -1.0f, 1e-6);
        EXPECT_NEAR(pass.vertexData[9], 1.0f, 1e-6);
    }

    static void expectZoom(const PassRecord& pass) {
        EXPECT_FLOAT_EQ(pass.uniforms.vfloats[0], 1.5f);
        EXPECT_FLOAT_EQ(pass.uniforms.vfloats[1], 0.25f);
        EXPECT_FLOAT_EQ(pass.uniforms.vfloats[2], -0.125f);
    }

    // The renderer has to come before the engine, which is built on it; destruction runs the other
    // way, so the engine goes first.
    test::ScopedRecordingRenderer renderer;
    Engine engine{renderer.get()};
};

TEST_F(Composition, PlainViewIsOneScaledBlitOfTheOutput) {
    std::vector<PassRecord> passes = composedFrame();
    ASSERT_EQ(passes.size(), 1u);
    const PassRecord& plain = passes[0];
    EXPECT_EQ(plain.pipeline, "blit:scale:0");
    // Unit 0 samples slot 1, where the filter's result lies; slot 0 holds the source image.
    EXPECT_EQ(plain.textures, (std::map<int, int>{{0, 1}}));
    EXPECT_EQ(plain.clearColor, 0xFF202020u);
    expectZoom(plain);
    EXPECT_EQ(plain.uniformsSet, (std::vector<std::string>{"zoom", "panX", "panY"}));
    expectFittedQuad(plain);
    EXPECT_EQ(renderer->count(EventKind::BeginScreen), 1);
    EXPECT_EQ(renderer->events().back().kind, EventKind::EndScreen);
    EXPECT_EQ(renderer->events().back().passCount, 1);
}

TEST_F(Composition, SplitViewDrawsTheSourceOverThePlainView) {
    // The program takes the direction as the sign of the divider's position.
    struct Case {
        ZrViewMode mode;
        double position;
        float programValue;
    } cases[] = {
        {ZrViewMode::splitLeftRight, 0.3, 0.3f},
        {ZrViewMode::splitTopBottom, 0.5, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Changing the view leaves the stack untouched, so one engine serves both rows and
        // composedFrame still finds no texture pass.
        engine.setView(c.mode, c.position);
        std::vector<PassRecord> passes = composedFrame();
        ASSERT_EQ(passes.size(), 2u);
        EXPECT_EQ(passes[0].pipeline, "blit:scale:0");
        EXPECT_EQ(passes[0].textures, (std::map<int, int>{{0, 1}}));

        const PassRecord& split = passes[1];
        EXPECT_EQ(split.pipeline, "split:scale:1");
        EXPECT_EQ(split.textures, (std::map<int, int>{{0, 0}})) << "the unedited source image";
        expectZoom(split);
        // The split program gets the drawable's size in pixels, next to a divider position that
        // stays a fraction.
        EXPECT_FLOAT_EQ(split.uniforms.floats[0], 1000.0f);
        EXPECT_FLOAT_EQ(split.uniforms.floats[1], 500.0f);
        EXPECT_FLOAT_EQ(split.uniforms.floats[2], c.programValue);
        EXPECT_EQ(split.uniformsSet, (std::vector<std::string>{"zoom", "panX", "panY", "drawableWidth",
                                                                 "drawableHeight", "splitValue"}));
        // The 8 x 6 source is drawn in the quad of the (differently shaped) output.
        expectFittedQuad(split);
    }
}

TEST_F(Composition, RotationViewTurnsTheOutputAndMasksWhatItLoses) {
    engine.setView(ZrViewMode::rotation, 10);
    // For a crop of the same shape the enlargement is cos 10 + 4/3 x sin 10 = 0.9848 + 0.2315 =
    // 1.2163, the inverse of the share of the width that is kept.
    std::vector<PassRecord> passes = composedFrame();
    ASSERT_EQ(passes.size(), 2u);

    const PassRecord& turned = passes[0];
    EXPECT_EQ(turned.pipeline, "blit:rot:0");
    EXPECT_EQ(turned.textures, (std::map<int, int>{{0, 1}}));
    EXPECT_EQ(turned.clearColor, 0xFF202020u);
    // The vertex floats mean something else in this view: drawable width, height, scale and angle.
    // The zoom and pan from SetUp are not passed on, as the list of set uniforms below confirms.
    EXPECT_FLOAT_EQ(turned.uniforms.vfloats[0], 1000.0f);
    EXPECT_FLOAT_EQ(turned.uniforms.vfloats[1], 500.0f);
    // 10 degrees keep about 3288.6 x 2466.4 of 4000 x 3000, so the view enlarges by about 1.2163.
    EXPECT_NEAR(turned.uniforms.vfloats[2], 1.2163f, 5e-4);
    // The short value of pi matters. With full precision the angle would differ by about ten float
    // steps, and EXPECT_FLOAT_EQ accepts only four.
    EXPECT_FLOAT_EQ(turned.uniforms.vfloats[3], 10.0f * 3.14159f / 180.0f);
    EXPECT_EQ(turned.uniformsSet, (std::vector<std::string>{"drawableSize", "scale", "angle"}));
    expectFittedQuad(turned);

    const PassRecord& mask = passes[1];
    EXPECT_EQ(mask.pipeline, "rotmask:vertex:1");
    EXPECT_EQ(mask.clearColor, 0xFF000000u);
    // 0x80102030 is unpacked with alpha moved to the end: red 0x10, green 0x20, blue 0x30, and
    // alpha 0x80 / 255, about 0.5.
    EXPECT_FLOAT_EQ(mask.uniforms.fvec4[0], 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(mask.uniforms.fvec4[1], 0x20 / 255.0f);
    EXPECT_FLOAT_EQ(mask.uniforms.fvec4[2], 0x30 / 255.0f);
    EXPECT_FLOAT_EQ(mask.uniforms.fvec4[3], 0x80 / 255.0f);
    // The mask gets both shapes as width over height: 1.333 for the output and 1000 / 500 = 2 for
    // the drawable.
    EXPECT_FLOAT_EQ(mask.uniforms.floats[0], 4000.0f / 3000.0f);
    EXPECT_FLOAT_EQ(mask.uniforms.floats[1], 2.0f);
    EXPECT_EQ(mask.uniformsSet, (std::vector<std::string>{"maskColor", "outputAspect", "drawableAspect"}));
    EXPECT_EQ(mask.vertexData[0], 1.0f) << "the mask covers the whole target";
    EXPECT_EQ(mask.vertexData[1], -1.0f);
    EXPECT_EQ(mask.vertexData[4], -1.0f);
    EXPECT_EQ(mask.vertexData[9], 1.0f);
}

TEST_F(Composition, RotationViewAtZeroDegreesEnlargesJustAboveOne) {
    engine.setView(ZrViewMode::rotation, 0);
    std::vector<PassRecord> passes = composedFrame();
    ASSERT_EQ(passes.size(), 2u);
    // The scale may lie a trace above one, but below one the picture would no longer fill its quad
    // and a border would show at zero degrees.
    EXPECT_GE(passes[0].uniforms.vfloats[2], 1.0f);
    EXPECT_LT(passes[0].uniforms.vfloats[2], 1.0001f);
    EXPECT_EQ(passes[0].uniforms.vfloats[3], 0.0f);
}

TEST_F(Composition, UnknownViewModeDrawsNoPass) {
    // 5 stands for a mode the composition does not draw. The screen must still be begun and ended
    // as a pair, only with no pass in between.
    engine.setView(static_cast<ZrViewMode>(5), 1);
    EXPECT_TRUE(composedFrame().empty());
    EXPECT_EQ(renderer->count(EventKind::BeginScreen), 1);
    EXPECT_EQ(renderer->count(EventKind::EndScreen), 1);
}

TEST_F(Composition, ZoomAloneRunsNoFilterAndOneScreenPass) {
    // The filter work is done in this first frame; after it, any texture pass would have been
    // caused by the zoom change alone.
    engine.render();
    renderer->clearEvents();
    engine.setZoom(3, 0, 0);
    engine.render();
    EXPECT_TRUE(renderer->texturePasses().empty());
    ASSERT_EQ(renderer->screenPasses().size(), 1u);
    EXPECT_FLOAT_EQ(renderer->screenPasses()[0].uniforms.vfloats[0], 3.0f);
}

// One way of having nothing to draw on, with the exact log lines it should give. A missing layer
// is expected to stay silent, while the other two cases log one error each.
struct UnusableDrawable {
    const char* label;
    std::optional<ZrSize> layer;
    bool available;
    std::vector<std::string> log;
};

TEST_F(Composition, WithoutAUsableDrawableTheStackStillRenders) {
    const UnusableDrawable cases[] = {
        {"NoLayer", std::nullopt, true, {}},
        {"ZeroHeight", ZrSize{640, 0}, true, {"E Drawable size not defined"}},
        {"NoDrawable", kDrawable, false, {"E Renderer: Failed to get next drawable"}},
    };
    for (const UnusableDrawable& c : cases) {
        // All rows share one renderer, so each sets both the layer and the availability; otherwise
        // the state of the row before would still apply.
        renderer->setLayer(c.layer);
        renderer->setDrawableAvailable(c.available);
        engine.setView(ZrViewMode::splitLeftRight, 0.5);
        // Setting the arguments makes the stack render again even when the values are the same as
        // before, as in the second and third rows. Without it the filter pass expected below would
        // not appear.
        engine.setArgs({{"width", 4000.0}, {"height", 3000.0}, {"val", 0.5}});
        renderer->clearEvents();
        // The capture starts after the setters, so it holds only what the frame itself logs.
        test::LogCapture log;
        engine.render();
        EXPECT_EQ(test::filterPasses(*renderer), (std::vector<FilterPass>{{"a", 0, 1}})) << c.label;
        EXPECT_TRUE(renderer->screenPasses().empty()) << c.label;
        EXPECT_EQ(renderer->count(EventKind::BeginScreen), 0) << c.label;
        EXPECT_EQ(renderer->count(EventKind::EndScreen), 0) << c.label;
        EXPECT_EQ(log.lines(), c.log) << c.label;
        // The stack counts as finished although nothing reached the screen, so a missing drawable
        // does not leave filter work behind.
        EXPECT_EQ(context().stack.renderState, ZrFilterStack::Done) << c.label;
    }
}

}  // namespace
