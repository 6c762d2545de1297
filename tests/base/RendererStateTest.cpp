#include <gtest/gtest.h>

#include "tests/support/RecordingRenderer.h"

using test::RecordingRenderer;

TEST(RendererAspectFit, LetterboxesTheQuad) {
    RecordingRenderer renderer;
    // The quad takes 0.5 / 2.0 = 0.25 of the window's height, so the margin d is 0.75.
    renderer.setImageAspect(2.0, 0.5);  // wide image, tall window
    const auto& v = renderer.vertexData();
    EXPECT_FLOAT_EQ(v[0], 1.0f);    // x of the first vertex: margin e = 0
    EXPECT_FLOAT_EQ(v[1], -0.25f);  // y: d - 1 with d = 0.75
    EXPECT_FLOAT_EQ(v[9], 0.25f);   // third vertex y: 1 - d

    // The opposite case puts the margin on x. Four floats make up a vertex, so index 4 is the
    // second vertex's x.
    renderer.setImageAspect(0.5, 2.0);
    EXPECT_FLOAT_EQ(renderer.vertexData()[0], 0.25f);
    EXPECT_FLOAT_EQ(renderer.vertexData()[4], -0.25f);
}

TEST(RendererSlots, TemporaryTexturesTakeTheFirstFreeIndex) {
    RecordingRenderer renderer;
    EXPECT_EQ(renderer.newTexture({4, 4}, false), 100);
    EXPECT_EQ(renderer.newTexture({4, 4}, false), 101);
    EXPECT_EQ(renderer.newTexture({4, 4}, false), 102);
    // Index 100 is free again while 101 and 102 stay taken, so the next texture gets 100 and not
    // 103.
    renderer.releaseTexture(100);
    EXPECT_EQ(renderer.newTexture({8, 2}, true, 1), 100);
    EXPECT_EQ(renderer.textureSize(100).width, 8);
    EXPECT_EQ(renderer.textureSize(7).width, 0);
    EXPECT_FALSE(renderer.textureExists(7));
}

TEST(RendererUniforms, SlotsWrapAndProgramSelectionClearsThem) {
    RecordingRenderer renderer;
    renderer.useProgram("blit", std::nullopt, false);
    EXPECT_EQ(renderer.currentPipeline(), "blit:vertex:0");
    // Index 5 wraps round to slot 1.
    renderer.setFloatUniform(5, 3.0f);
    EXPECT_FLOAT_EQ(renderer.uniforms().floats[1], 3.0f);
    // The top byte is the alpha, which lands in the fourth component.
    renderer.setColorUniform(0x77000000);
    EXPECT_FLOAT_EQ(renderer.uniforms().fvec4[3], 0x77 / 255.0f);
    // Bound so that the next program selection has a texture to clear.
    renderer.bindTexture(0, 0);
    renderer.useProgram("blit", std::string("scale"), true);
    EXPECT_EQ(renderer.currentPipeline(), "blit:scale:1");
    EXPECT_FLOAT_EQ(renderer.uniforms().floats[1], 0.0f);
    EXPECT_TRUE(renderer.currentTextures().empty());
}
