// How a frame brings the stack up to date: the upload of a new image, the pass state every
// filter starts from, when working textures are re-created, and the one-shot frame.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/render/ZrStackRender.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingRenderer.h"

namespace {

using test::EventKind;
using test::FilterPass;

class StackRender : public ::testing::Test {
protected:
    ZrEngine::Context& context() { return EngineInternals::context(engine); }
    // The filter pushed last. The stack must not be empty, as back() has no element to return
    // then.
    IZrFilter& top() { return *context().stack.filters.back(); }

    // Events of a kind for one texture index.
    int count(EventKind kind, int index) const {
        int total = 0;
        for (const test::Event& event : renderer->events()) total += event.kind == kind && event.index == index;
        return total;
    }

    // Must come before the engine, which uses it by pointer and is destroyed first in this order.
    test::ScopedRecordingRenderer renderer;
    Engine engine{renderer.get()};
};

TEST_F(StackRender, NothingRendersBeforeAnImageAndTheChangeWaits) {
    ASSERT_TRUE(test::pushStub(engine, "a", {{"val", 0.25}}));
    // Without a source the frame does nothing at all, so the new value stays pending and the
    // filter keeps 0.25. The first frame with an image applies it before drawing.
    engine.setArgs({{"val", 0.75}});
    engine.render();
    EXPECT_TRUE(renderer->events().empty());
    EXPECT_FLOAT_EQ(test::argValue(top(), "val"), 0.25f);

    context().pendingImage = test::patternImage(8, 6);
    engine.render();
    EXPECT_FLOAT_EQ(test::argValue(top(), "val"), 0.75f);
    // A pass is written as program, texture read, texture drawn into: the bottom filter reads the
    // source in 0 and draws into 1.
    EXPECT_EQ(test::filterPasses(*renderer), (std::vector<FilterPass>{{"a", 0, 1}}));
}

TEST_F(StackRender, NewImageGoesIntoTextureZeroOnce) {
    cv::Mat image = test::patternImage(8, 6);
    // Copying a cv::Mat shares its pixels, so image keeps them alive for the comparison below
    // after the frame has emptied pendingImage.
    context().pendingImage = image;
    engine.render();
    EXPECT_TRUE(context().pendingImage.empty());
    ASSERT_EQ(renderer->textures().count(0), 1u);
    const gpu::TextureDesc& source = renderer->textures().at(0);
    EXPECT_EQ(source.width, 8);
    EXPECT_EQ(source.height, 6);
    EXPECT_EQ(source.channels, 4);
    EXPECT_TRUE(source.shared);
    const std::vector<uint8_t>* uploaded = renderer->uploadedData(0);
    ASSERT_NE(uploaded, nullptr);
    // The size, 8 * 6 * 4 = 192 bytes, is asserted first, so the memcmp cannot run past a shorter
    // upload.
    ASSERT_EQ(uploaded->size(), image.total() * 4);
    EXPECT_EQ(std::memcmp(uploaded->data(), image.data, uploaded->size()), 0);
    // Made with its pixels in one step, not made empty and then filled.
    EXPECT_EQ(count(EventKind::CreateTexture, 0), 1);
    EXPECT_EQ(count(EventKind::UploadTexture, 0), 0);
    for (const test::Event& event : renderer->events()) {
        if (event.kind == EventKind::CreateTexture && event.index == 0) {
            EXPECT_TRUE(event.withPixels);
        }
    }

    renderer->clearEvents();
    engine.render();
    EXPECT_EQ(renderer->count(EventKind::UploadTexture), 0);
}

TEST_F(StackRender, EmptyStackCopiesTheSourceIntoTextureOne) {
    context().pendingImage = test::patternImage(8, 6);
    engine.render();
    // Even with no filter the frame draws into a working texture, so the output is in texture 1,
    // apart from the source, just as after one filter.
    EXPECT_EQ(test::filterPasses(*renderer), (std::vector<FilterPass>{{"blit", 0, 1}}));
    EXPECT_EQ(renderer->textures().at(1).width, 8);
    EXPECT_FALSE(renderer->textures().at(1).shared);
    EXPECT_EQ(context().stack.lastOutputSize, (ZrSize{8, 6}));
    EXPECT_EQ(context().stack.lastOp, ZrFilterStack::Rendered);
    EXPECT_EQ(context().stack.renderState, ZrFilterStack::Done);
}

TEST_F(StackRender, FilterPassesCoverTheWholeTargetOnBlack) {
    // The layer is far wider than the 8 x 6 image, which fills the height of 200 and only about
    // 267 of the 1000 columns. The screen quad is therefore much narrower than the target, and a
    // filter pass that reused it would leave most of its texture undrawn.
    renderer->setLayer(ZrSize{1000, 200});
    engine.setWinBgColor(0xFFFFFFFF, 0x77000000);
    context().pendingImage = test::patternImage(8, 6);
    ASSERT_TRUE(test::pushStub(engine, "a"));
    ASSERT_TRUE(test::pushStub(engine, "b"));
    engine.render();
    // The screen pass left a letterboxed quad and a white clear colour behind.
    engine.setArgs({{"val", 0.5}});
    engine.render();
    std::vector<test::PassRecord> passes = renderer->texturePasses();
    // The first frame draws both filters. The change concerns the top one, so the second frame
    // adds one pass: 2 + 1 = 3, the last of them b again.
    ASSERT_EQ(passes.size(), 3u);
    for (const test::PassRecord& pass : passes) {
        EXPECT_EQ(pass.clearColor, 0xFF000000u) << pass.program;
        // In clip space 1 and -1 are the edges of the target, so these corners show a quad that
        // covers all of it.
        EXPECT_EQ(pass.vertexData[0], 1.0f) << pass.program;
        EXPECT_EQ(pass.vertexData[1], -1.0f) << pass.program;
        EXPECT_EQ(pass.vertexData[4], -1.0f) << pass.program;
        EXPECT_EQ(pass.vertexData[9], 1.0f) << pass.program;
    }
    EXPECT_EQ(passes[2].program, "b");
}

TEST_F(StackRender, WorkingTexturesAreRecreatedOnlyWhenTheSizeChanges) {
    context().pendingImage = test::patternImage(8, 6);
    ASSERT_EQ(engine.push("crop", {{"w", 0.5}}), 0);
    engine.render();
    EXPECT_EQ(renderer->textures().at(1).width, 4);
    EXPECT_EQ(renderer->textures().at(1).height, 6);
    EXPECT_EQ(context().stack.lastOutputSize, (ZrSize{4, 6}));
    EXPECT_NEAR(engine.getLastOutputAspect(), 4.0 / 6.0, 1e-7);

    renderer->clearEvents();
    engine.setArgs({{"w", 0.5}, {"x", 0.5}});
    engine.render();
    EXPECT_EQ(count(EventKind::CopyTexture, 1), 1) << "the crop copies into the working texture";
    EXPECT_EQ(count(EventKind::CreateTexture, 1), 0) << "same size: the texture is reused";

    renderer->clearEvents();
    engine.setArgs({{"w", 0.25}});
    engine.render();
    EXPECT_EQ(count(EventKind::ReleaseTexture, 1), 1);
    EXPECT_EQ(count(EventKind::CreateTexture, 1), 1);
    EXPECT_EQ(renderer->textures().at(1).width, 2);
    EXPECT_EQ(context().stack.lastOutputSize, (ZrSize{2, 6}));
}

// A one-shot frame releases the source as soon as the bottom filter has drawn from it, before
// the second filter's texture is made (which can then take over its storage), and draws nothing
// on screen; frames afterwards render nothing. An empty or already rendered stack just lets the
// source go.
TEST_F(StackRender, OneShotFrameReleasesTheSourceAfterTheBottomFilter) {
    context().pendingImage = test::patternImage(8, 6);
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(test::pushStub(engine, name));
    engine.renderOnce();
    // Above the bottom filter the passes alternate between textures 1 and 2, so nothing after the
    // first pass reads texture 0. With three filters the output ends up in 1.
    EXPECT_EQ(test::filterPasses(*renderer), (std::vector<FilterPass>{{"a", 0, 1}, {"b", 1, 2}, {"c", 2, 1}}));
    // Only three sorts of event are kept, which lets the comparison state their order without
    // listing the rest.
    std::vector<std::string> order;
    for (const test::Event& event : renderer->events()) {
        if (event.kind == EventKind::TexturePass) order.push_back("pass");
        if (event.kind == EventKind::ReleaseTexture && event.index == 0) order.push_back("release 0");
        if (event.kind == EventKind::CreateTexture && event.index == 2) order.push_back("create 2");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"pass", "release 0", "create 2", "pass", "pass"}));
    EXPECT_EQ(renderer->count(EventKind::BeginScreen), 0);
    EXPECT_EQ(context().stack.dstIndex, 1u);
    EXPECT_EQ(context().stack.renderState, ZrFilterStack::Done);

    renderer->clearEvents();
    engine.render();
    EXPECT_TRUE(renderer->events().empty()) << "no source any more";

    // With an empty stack the copy from 0 to 1 must still be drawn before the source goes, hence
    // one pass. A stack already rendered has its output, so no pass is needed. In both cases
    // texture 1 stays.
    for (bool rendered : {false, true}) {
        SCOPED_TRACE(rendered ? "rendered before" : "empty stack");
        Engine other{renderer.get()};
        EngineInternals::context(other).pendingImage = test::patternImage(8, 6);
        if (rendered) {
            ASSERT_TRUE(test::pushStub(other, "a"));
            other.render();
        }
        // Drops the pass that render() made for the rendered case, which would otherwise be
        // counted as one by renderOnce.
        renderer->clearEvents();
        other.renderOnce();
        EXPECT_EQ(test::filterPasses(*renderer).size(), rendered ? 0u : 1u);
        EXPECT_FALSE(renderer->textureExists(0));
        EXPECT_TRUE(renderer->textureExists(1));
    }
}

TEST_F(StackRender, TopRenderOutsideItsStateOnlyLogs) {
    context().pendingImage = test::patternImage(8, 6);
    ASSERT_TRUE(test::pushStub(engine, "a"));
    engine.render();
    renderer->clearEvents();
    test::LogCapture log;
    // renderTop is called directly here and not through the engine, so the test itself holds the
    // stack's mutex around it.
    std::lock_guard lock(context().stack.mutex());
    ZrEnv env(*renderer);
    zr::renderTop(context().stack, env);
    // State 2 is what the finished frame above left behind. In that state renderTop writes one log
    // line and returns before it touches the renderer.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"E renderTop: invalid state 2"});
    EXPECT_TRUE(renderer->events().empty());
}

}  // namespace
