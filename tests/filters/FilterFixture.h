#pragma once

// What the filter tests share: a recording renderer installed as the current one, the engine
// environment, a source image in texture 0 and a destination in texture 1 of the size the
// filter asks for, as the pipeline would prepare them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

    // The description of the texture the render created last at index.
    std::optional<gpu::TextureDesc> creation(int index) const {
        std::optional<gpu::TextureDesc> last;
        for (const Event& event : renderer->events())
            if (event.kind == EventKind::CreateTexture && event.index == index) last = event.texture;
        return last;
    }

    // The passes of one gaussianBlur from passes[first]; returns how many there are. Without a
    // reduction (no steps): the horizontal blur from src itself into working texture B and the
    // vertical blur B -> dst. With one: a "reduce4" or "reduce2" pass per step from src down to A, the two
    // blur passes, and A enlarged into dst. sigma is the blur passes': their
    // weights must be the normalised Gaussian's out to ceil(3 sigma) taps (at most 8).
    // dst kNotEnlarged: the passes of ZrFilterGblur::workingBlur, which end with the blur in A.
    static constexpr int kNotEnlarged = -1;
    size_t expectBlur(const std::vector<PassRecord>& passes, size_t first, int src, ZrSize srcSize, int dst,
                      ZrSize working, float sigma, const std::vector<int>& steps = {}) const {
        const bool enlarged = dst != kNotEnlarged;
        const bool intoDst = enlarged && steps.empty();
        const size_t count = steps.size() + 2 + (enlarged && !intoDst ? 1 : 0);
        EXPECT_GE(passes.size(), first + count);
        if (passes.size() < first + count) return count;
        const PassRecord* p = &passes[first];
        size_t i = 0;
        int reduction = 1;
        int level = src;
        ZrSize levelSize = srcSize;
        for (int step : steps) {
            expectSetupPass(p[i], level, levelSize, step == 4 ? "reduce4" : "reduce2");
            EXPECT_TRUE(p[i].uniformsSet.empty());
            reduction *= step;
            level = p[i++].target;
            levelSize = {(levelSize.width + step - 1) / step, (levelSize.height + step - 1) / step};
        }
        EXPECT_EQ(levelSize, working) << "the steps end at the working size";
        int b = p[i].target;
        int a = p[i + 1].target;
        EXPECT_GE(b, 100);
        EXPECT_NE(a, b);
        if (!steps.empty()) EXPECT_EQ(a, level) << "the vertical pass writes into the reduction";
        if (intoDst) EXPECT_EQ(a, dst) << "at full size the vertical pass writes the destination";
        else EXPECT_GE(a, 100);
        for (int index : intoDst ? std::vector<int>{b} : std::vector<int>{a, b}) {
            std::optional<gpu::TextureDesc> desc = creation(index);
            EXPECT_TRUE(desc) << "texture " << index << " not created";
            if (!desc) continue;
            EXPECT_EQ(desc->width, working.width);
            EXPECT_EQ(desc->height, working.height);
            EXPECT_EQ(desc->channels, 4);
            EXPECT_FALSE(desc->shared);
        }
        const std::vector<float> weights = gaussianWeights(sigma);
        auto expectWeights = [&](const PassRecord& pass, int vertical) {
            EXPECT_EQ(pass.uniforms.ints[0], vertical);
            for (size_t tap = 1; tap <= 8; ++tap) {
                float expected = tap < weights.size() ? weights[tap] : 0.0f;
                float actual = tap <= 4 ? pass.uniforms.floats[tap - 1] : pass.uniforms.fvec4[tap - 5];
                EXPECT_NEAR(actual, expected, 1e-6) << "tap " << tap;
            }
        };
        // The radius is the program's constant.
        const std::string blurProgram = "gblur@" + std::to_string(weights.size() - 1);
        expectSetupPass(p[i], level, working, blurProgram);
        expectWeights(p[i], 0);
        ++i;
        expectSetupPass(p[i], b, working, blurProgram);
        expectWeights(p[i], 1);
        ++i;
        if (!enlarged || intoDst) return count;
        expectSetupPass(p[i], a, working, "enlarge");
        EXPECT_EQ(p[i].target, dst);
        // The reduced copy covers whole blocks, a little more than the image.
        EXPECT_FLOAT_EQ(p[i].uniforms.floats[0], static_cast<float>(srcSize.width) / static_cast<float>(reduction * working.width));
        EXPECT_FLOAT_EQ(p[i].uniforms.floats[1], static_cast<float>(srcSize.height) / static_cast<float>(reduction * working.height));
        return count;
    }

    // A Gaussian's weights of taps 0 .. ceil(3 sigma) (at most 8) on one side, normalised over
    // both sides; {1} for a sigma that is not above 0.
    static std::vector<float> gaussianWeights(float sigma) {
        if (!(sigma > 0.0f)) return {1.0f};
        int radius = std::min(static_cast<int>(std::ceil(3.0 * sigma)), 8);
        std::vector<double> raw;
        double total = 0;
        for (int tap = 0; tap <= radius; ++tap) {
            raw.push_back(std::exp(-0.5 * tap * tap / (static_cast<double>(sigma) * sigma)));
            total += (tap == 0 ? 1.0 : 2.0) * raw.back();
        }
        std::vector<float> weights;
        for (double weight : raw) weights.push_back(static_cast<float>(weight / total));
        return weights;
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
