#pragma once

// What the filter tests share: a recording renderer installed as the current one, the engine
// environment, a source image in texture 0 and a destination in texture 1 of the size the
// filter asks for, as the pipeline would prepare them.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/IZrFilter.h"
#include "engine/core/ZrEnv.h"
#include "engine/api/ZrFilterRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingRenderer.h"

namespace test {

// The state every pass that setupPass starts shares: opaque black clear, the default vertex
// shader, no blending, src as texture 0 and the size uniforms of src.
inline void expectSetupPass(const PassRecord& pass, int src, ZrSize srcSize, const std::string& program) {
    EXPECT_EQ(pass.program, program);
    EXPECT_EQ(pass.vertexShader, "vertex");
    EXPECT_FALSE(pass.blending);
    EXPECT_EQ(pass.clearColor, 0xFF000000u);
    EXPECT_FALSE(pass.sync);
    ASSERT_TRUE(pass.textures.count(0));
    EXPECT_EQ(pass.textures.at(0), src);
    EXPECT_EQ(pass.uniforms.width, static_cast<float>(srcSize.width));
    EXPECT_EQ(pass.uniforms.height, static_cast<float>(srcSize.height));
}

class FilterFixture : public ::testing::Test {
protected:
    // A filter from the registry that accepted args.
    ZrFilterPtr make(const std::string& name, const ZrFilterArgsMap& args = {}) {
        ZrFilterPtr filter = createFilter(name);
        if (!filter) {
            ADD_FAILURE() << "no filter " << name;
            return nullptr;
        }
        EXPECT_TRUE(filter->parseArgs(ZrFilterArgsDict(args))) << name;
        return filter;
    }

    void setSource(ZrSize size) { env.renderer.createTexture(0, size, false); }

    // Renders the filter from texture 0 into texture 1, sized by its outputSize, and keeps only
    // the events of the render itself.
    void run(IZrFilter& filter) {
        env.renderer.createTexture(1, filter.outputSize(env, 0), false);
        renderer->clearEvents();
        filter.render(env, 0, 1);
    }

    // Texture indices the render created and released from slot 100 up.
    std::vector<int> created() const { return indices(EventKind::CreateTexture); }
    std::vector<int> released() const { return indices(EventKind::ReleaseTexture); }

    // The description of the first texture the render created at index.
    std::optional<gpu::TextureDesc> creation(int index) const {
        for (const Event& event : renderer->events())
            if (event.kind == EventKind::CreateTexture && event.index == index) return event.texture;
        return std::nullopt;
    }

    // Checks that passes[first..first + 3] are one Gaussian blur of src into dst: a resampling
    // copy into A, a horizontal blur A -> B, a vertical blur B -> A and a copy of A into dst, with
    // A and B private textures of the working size.
    void expectBlur(const std::vector<PassRecord>& passes, size_t first, int src, ZrSize srcSize, int dst,
                    ZrSize working, float sigma) const {
        ASSERT_GE(passes.size(), first + 4);
        const PassRecord* p = &passes[first];
        int a = p[0].target;
        int b = p[1].target;
        EXPECT_GE(a, 100);
        EXPECT_GE(b, 100);
        EXPECT_NE(a, b);
        for (int index : {a, b}) {
            std::optional<gpu::TextureDesc> desc = creation(index);
            ASSERT_TRUE(desc) << "texture " << index << " not created";
            EXPECT_EQ(desc->width, working.width);
            EXPECT_EQ(desc->height, working.height);
            EXPECT_EQ(desc->channels, 4);
            EXPECT_FALSE(desc->shared);
        }
        expectSetupPass(p[0], src, srcSize, "null");
        expectSetupPass(p[1], a, working, "gblur");
        EXPECT_EQ(p[1].target, b);
        EXPECT_FLOAT_EQ(p[1].uniforms.floats[0], sigma);
        EXPECT_EQ(p[1].uniforms.floats[1], 0.0f);
        expectSetupPass(p[2], b, working, "gblur");
        EXPECT_EQ(p[2].target, a);
        EXPECT_FLOAT_EQ(p[2].uniforms.floats[0], sigma);
        EXPECT_EQ(p[2].uniforms.floats[1], 1.0f);
        expectSetupPass(p[3], a, working, "null");
        EXPECT_EQ(p[3].target, dst);
    }

    // Every texture the render created is released again.
    void expectTemporariesReleased() const {
        std::vector<int> made = created();
        std::vector<int> freed = released();
        std::sort(made.begin(), made.end());
        std::sort(freed.begin(), freed.end());
        EXPECT_EQ(made, freed);
    }

    ScopedRecordingRenderer renderer;
    ZrEnv env{*renderer};
    LogCapture log;

private:
    std::vector<int> indices(EventKind kind) const {
        std::vector<int> result;
        for (const Event& event : renderer->events())
            if (event.kind == kind) result.push_back(event.index);
        return result;
    }
};

}  // namespace test
