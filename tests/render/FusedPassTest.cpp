// Fused passes: runs of per-pixel filters rendered as one pass. On the real GL renderer the
// fused pass gives the bytes of the separate passes within one level, for every pair of
// per-pixel filters and for a chain as long as a fused pass may be; a run whose program cannot
// be composed renders filter by filter and is logged once. On the recording renderer: which
// runs a full render, a top-only render and a one-shot apply join.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/api/ZrFilterRegistry.h"
#include "engine/core/ZrFilterStack.h"
#include "engine/filters/ZrPixelFilter.h"
#include "engine/render/ZrFusedPass.h"
#include "engine/render/ZrStackRender.h"
#include "engine/render/ZrTailRows.h"
#include "gpu/FusedProgram.h"
#include "gpu/ShaderLibrary.h"
#include "gpu/UniformSlots.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingRenderer.h"

namespace {

constexpr ZrSize kSize{64, 48};
// The fused pass stores each stage's result as the 8-bit target would; what is left is the
// rounding of single-precision arithmetic at a level's edge.
constexpr int kFusedTolerance = 1;

struct PixelCase {
    std::string label;
    std::string filter;
    ZrFilterArgsMap args;
};

// Every per-pixel filter, with arguments away from their neutral values; the looks once as a
// colour cube and once as curves, and every effect that works pixel by pixel.
const std::vector<PixelCase>& pixelCases() {
    static const std::vector<PixelCase> cases = {
        {"test", "test", {{"val", 0.4}}},
        {"inv", "inv", {}},
        {"alpha", "alpha", {{"val", 1.3}}},
        {"beta", "beta", {{"val", -0.1}}},
        {"alphaBeta", "alphaBeta", {{"alpha", 0.8}, {"beta", 0.1}}},
        {"adjust",
         "adjust",
         {{"contrast", 0.7}, {"saturation", 0.65}, {"gamma", 0.4}, {"exposure", 0.55}, {"colorTemp", 0.35}}},
        {"colorTemp", "colorTemp", {{"val", 0.7}, {"amount", 0.8}}},
        {"balance", "balance", {{"r", 0.6}, {"g", 0.45}, {"b", 0.5}, {"presLum", 0.7}}},
        {"vignette", "vignette", {{"val", 0.7}, {"dist", 0.4}}},
        {"lutCube", "lut", {{"id", 303.0}, {"val", 0.8}}},
        {"lutCurves", "lut", {{"id", 110.0}, {"val", 0.9}}},
        {"scanlines", "fx", {{"id", 107.0}, {"val", 0.6}}},
        {"scanlines2", "fx", {{"id", 108.0}, {"val", 0.6}}},
        {"grain", "fx", {{"id", 109.0}, {"val", 0.7}}},
        {"grain2", "fx", {{"id", 110.0}, {"val", 0.7}}},
        {"plasma1", "fx", {{"id", 121.0}, {"val", 0.5}}},
        {"plasma2", "fx", {{"id", 122.0}, {"val", 0.5}}},
        {"fxTest", "fx", {{"id", 999.0}, {"val", 0.3}}},
        // Per pixel once its blur of the pass's input is made: only ever a pass's first stage.
        {"usm", "usm", {{"stdev", 40.0}, {"val", 0.7}}},
    };
    return cases;
}

ZrFilterPtr made(const std::string& filter, const ZrFilterArgsMap& args) {
    ZrFilterPtr made = createFilter(filter);
    EXPECT_TRUE(made && made->parseArgs(ZrFilterArgsDict(args))) << filter;
    return made;
}

std::vector<ZrFilterPtr> madeAll(const std::vector<PixelCase>& cases) {
    std::vector<ZrFilterPtr> filters;
    for (const PixelCase& each : cases) filters.push_back(made(each.filter, each.args));
    return filters;
}

class FusedPassGpu : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        // Random bytes reach every level of the looks' tables and every rounding edge.
        source = test::randomImage(kSize, CV_8UC4, 23);
        test::createSlot(renderer(), 0, source);
    }

    // Each filter in its own pass, from texture 0 through temporary textures.
    cv::Mat separately(const std::vector<ZrFilterPtr>& filters) {
        int output = test::onRenderQueue([&] {
            ZrEnv env(renderer());
            int input = 0;
            for (const ZrFilterPtr& filter : filters) {
                int next = renderer().newTexture(kSize, true);
                filter->render(env, input, next);
                if (input != 0) renderer().releaseTexture(input);
                input = next;
            }
            renderer().finish();
            return input;
        });
        return readAndRelease(output);
    }

    // All of them in one fused pass; empty when it could not be built.
    cv::Mat fused(const std::vector<ZrFilterPtr>& filters) {
        int output = test::onRenderQueue([&] {
            ZrEnv env(renderer());
            int dst = renderer().newTexture(kSize, true);
            bool rendered = zr::renderFusedPass(env, filters, 0, filters.size(), 0, dst);
            renderer().finish();
            if (rendered) return dst;
            renderer().releaseTexture(dst);
            return -1;
        });
        return output < 0 ? cv::Mat() : readAndRelease(output);
    }

    cv::Mat readAndRelease(int index) {
        cv::Mat result = test::readSlot(renderer(), index);
        test::onRenderQueue([&] { renderer().releaseTexture(index); });
        return result;
    }

    cv::Mat source;
};

TEST_F(FusedPassGpu, EveryPairOfPixelFiltersGivesTheSeparatePassesBytes) {
    for (const PixelCase& first : pixelCases()) {
        for (const PixelCase& second : pixelCases()) {
            SCOPED_TRACE(first.label + " then " + second.label);
            std::vector<ZrFilterPtr> filters;
            filters.push_back(made(first.filter, first.args));
            filters.push_back(made(second.filter, second.args));
            bool sameTexturedProgram =
                first.label == second.label && (first.filter == "lut" || first.label.rfind("grain", 0) == 0);
            if (sameTexturedProgram || second.filter == "usm") {
                // One table or noise sampler per program and pass, and the unsharp mask's blur is
                // of a texture: the second starts the next pass.
                EXPECT_EQ(zr::fusedRunLength(filters, 0, 2), 0u);
                continue;
            }
            ASSERT_EQ(zr::fusedRunLength(filters, 0, 2), 2u);
            cv::Mat expected = separately(filters);
            cv::Mat actual = fused(filters);
            ASSERT_FALSE(actual.empty()) << "the fused program did not build";
            EXPECT_LE(test::maxDifference(actual, expected), kFusedTolerance);
        }
    }
}

TEST_F(FusedPassGpu, TheLongestChainGivesTheSeparatePassesBytes) {
    std::vector<PixelCase> chain = {
        pixelCases()[5],  // adjust
        pixelCases()[9],  // the cube look
        pixelCases()[8],  // vignette
        pixelCases()[7],  // balance
        pixelCases()[5],  // adjust again, with its own uniforms
        pixelCases()[10],  // the curves look
        pixelCases()[6],  // colorTemp
        pixelCases()[4],  // alphaBeta
    };
    chain[4].args = {{"contrast", 0.3}, {"saturation", 0.2}};
    ASSERT_EQ(chain.size(), static_cast<size_t>(gpu::Renderer::kMaxFusedStages));
    std::vector<ZrFilterPtr> filters = madeAll(chain);
    EXPECT_EQ(zr::fusedRunLength(filters, 0, filters.size()), filters.size());
    cv::Mat expected = separately(filters);
    cv::Mat actual = fused(filters);
    ASSERT_FALSE(actual.empty()) << "the fused program did not build";
    EXPECT_LE(test::maxDifference(actual, expected), kFusedTolerance);
    EXPECT_GT(test::maxDifference(expected, source), 10) << "the chain changes the image";
}

// A per-pixel pass into a target of its input's width reads the input with a nearest sampler,
// the same there as the bilinear filter; the passes after it, and a per-pixel program drawn
// larger than its input, sample with the texture's bilinear filter, as an enlargement does.
TEST_F(FusedPassGpu, OnlyPerPixelPassesOfTheInputsWidthSampleTheNearestTexel) {
    const ZrSize larger{kSize.width * 2 + 1, kSize.height * 2 + 1};
    auto pass = [this, larger](const std::string& program) {
        int output = test::onRenderQueue([&] {
            gpu::Renderer& renderer = this->renderer();
            int dst = renderer.newTexture(larger, true);
            renderer.setClearColor(0xFF000000);
            renderer.useProgram(program, std::nullopt, false);
            renderer.bindTexture(0, 0);
            renderer.setSizeUniforms(kSize);
            if (program == "enlarge") renderer.set(gpu::uniforms::enlarge::coverage, 1.0f, 1.0f);
            renderer.renderToTexture(dst, true);
            return dst;
        });
        return readAndRelease(output);
    };
    const cv::Mat before = pass("enlarge");
    cv::Mat nearest;
    cv::resize(source, nearest, cv::Size(larger.width, larger.height), 0, 0, cv::INTER_NEAREST);
    EXPECT_GT(test::maxDifference(before, nearest), 10) << "the enlargement interpolates";

    ASSERT_FALSE(fused(madeAll({pixelCases()[5], pixelCases()[8]})).empty());
    EXPECT_EQ(test::maxDifference(pass("enlarge"), before), 0) << "after a fused pass";
    cv::Mat inverted = pass("inv");
    cv::Mat expected;
    cv::subtract(cv::Scalar(255, 255, 255, 0), before, expected);
    before.forEach<cv::Vec4b>([&](const cv::Vec4b& pixel, const int* at) { expected.at<cv::Vec4b>(at)[3] = pixel[3]; });
    EXPECT_LE(test::maxDifference(inverted, expected), 1) << "a per-pixel program drawn larger";
}

// A per-pixel filter whose program has no function for a fused pass: a channel rotation.
class PlainProgramFilter : public IZrFilter, public ZrPixelFilter {
public:
    static constexpr const char* kProgram = "fusedTestPlain";

    const char* meaning() const override { return "Rotates the colour channels"; }
    void render(ZrEnv& env, int src, int dst) override {
        setupPass(env, src, kProgram);
        env.renderer.renderToTexture(dst, false);
    }
    std::optional<std::string> pixelProgram() const override { return kProgram; }
    void setPixelUniforms(ZrEnv&) override {}
};

TEST_F(FusedPassGpu, ARunWhoseProgramCannotBeComposedRendersFilterByFilterLoggedOnce) {
    gpu::ShaderLibrary::addSource(std::string(PlainProgramFilter::kProgram) + ".frag",
                                  "void main() { vec4 c = texture(tex0, vTexCoord); fragColor = vec4(c.gbr, c.a); }\n");
    std::vector<ZrFilterPtr> reference;
    reference.push_back(made("adjust", pixelCases()[5].args));
    reference.push_back(std::make_unique<PlainProgramFilter>());
    reference.push_back(made("vignette", pixelCases()[8].args));
    cv::Mat expected = separately(reference);

    ZrFilterStack stack;
    ASSERT_TRUE(stack.push(made("adjust", pixelCases()[5].args), "adjust", ZrFilterArgsDict(pixelCases()[5].args)));
    ASSERT_TRUE(stack.push(std::make_unique<PlainProgramFilter>(), "plain", ZrFilterArgsDict(ZrFilterArgsMap{})));
    ASSERT_TRUE(stack.push(made("vignette", {}), "vignette", ZrFilterArgsDict(pixelCases()[8].args)));
    test::LogCapture log;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        test::createSlot(renderer(), 0, source);
        cv::Mat output = test::onRenderQueue([&] {
            ZrEnv env(renderer());
            stack.renderState = ZrFilterStack::NeedsAll;
            zr::renderAllOnce(stack, env);
            renderer().finish();
            return renderer().readPixels(static_cast<int>(stack.dstIndex));
        });
        EXPECT_LE(test::maxDifference(output, expected), 0);
    }
    int failures = 0;
    for (const std::string& line : log.lines())
        failures += line.find("Unable to build GPU program adjust+fusedTestPlain+vignette") != std::string::npos;
    EXPECT_EQ(failures, 1) << "logged once, and not tried again";
}

// Left to the read-back, such a run serves no bands; rendered whole instead, filter by filter, it
// still gives the separate passes' bytes.
TEST_F(FusedPassGpu, ARunLeftToTheReadBackThatCannotBeBuiltRendersWhole) {
    gpu::ShaderLibrary::addSource(std::string(PlainProgramFilter::kProgram) + ".frag",
                                  "void main() { vec4 c = texture(tex0, vTexCoord); fragColor = vec4(c.gbr, c.a); }\n");
    std::vector<ZrFilterPtr> reference;
    reference.push_back(made("adjust", pixelCases()[5].args));
    reference.push_back(std::make_unique<PlainProgramFilter>());
    cv::Mat expected = separately(reference);

    ZrFilterStack stack;
    ASSERT_TRUE(stack.push(made("adjust", pixelCases()[5].args), "adjust", ZrFilterArgsDict(pixelCases()[5].args)));
    ASSERT_TRUE(stack.push(std::make_unique<PlainProgramFilter>(), "plain", ZrFilterArgsDict(ZrFilterArgsMap{})));
    test::LogCapture log;
    cv::Mat output = test::onRenderQueue([&] {
        ZrEnv env(renderer());
        zr::renderAllOnce(stack, env, zr::ZrLastPass::LeftForReadback);
        EXPECT_EQ(stack.deferredTail, 2u);
        EXPECT_EQ(zr::ZrTailRows(stack, env).size(), (ZrSize{})) << "its program does not build";
        zr::renderDeferredTail(stack, env);
        EXPECT_EQ(stack.deferredTail, 0u);
        renderer().finish();
        return renderer().readPixels(static_cast<int>(stack.dstIndex));
    });
    EXPECT_LE(test::maxDifference(output, expected), 0);
}

// The programs of the passes a frame ran, by the recording renderer.
class FusedStackRender : public ::testing::Test {
protected:
    ZrEngine::Context& context() { return EngineInternals::context(engine); }
    void push(const std::string& filter, const ZrFilterArgsMap& args) {
        int before = engine.count();
        ASSERT_EQ(engine.push(filter, args), before) << filter;
    }
    std::vector<std::string> frame() {
        renderer->clearEvents();
        engine.render();
        return renderer->passPrograms();
    }
    std::vector<std::string> applyOnce() {
        renderer->clearEvents();
        ZrEnv env(*renderer);
        std::lock_guard lock(context().stack.mutex());
        context().stack.renderState = ZrFilterStack::NeedsAll;
        zr::renderAllOnce(context().stack, env);
        return renderer->passPrograms();
    }

    test::ScopedRecordingRenderer renderer;
    Engine engine{renderer.get()};
};

using Programs = std::vector<std::string>;

TEST_F(FusedStackRender, AFullRenderFusesBelowTheTopAndASliderDragRendersTheTopAlone) {
    push("adjust", {{"contrast", 0.6}});
    push("vignette", {});
    push("lut", {{"id", 303.0}});
    push("balance", {{"r", 0.6}});
    context().pendingImage = test::patternImage(8, 6);
    EXPECT_EQ(frame(), (Programs{"adjust+vignette+cube", "balance"}));
    EXPECT_EQ(context().stack.srcIndex, 1u) << "the top's input, the fused pass's output";
    EXPECT_EQ(context().stack.dstIndex, 2u);

    engine.setArgs({{"r", 0.3}});
    EXPECT_EQ(frame(), (Programs{"balance"}));
    renderer->clearEvents();
    ASSERT_TRUE(engine.pop());
    EXPECT_EQ(context().stack.dstIndex, 1u) << "the fused pass's output is the new top's";
}

TEST_F(FusedStackRender, AOneShotApplyFusesTheTopTooAndRunsBreakAtOtherFilters) {
    push("adjust", {});
    push("vignette", {});
    push("null", {});
    push("lut", {{"id", 110.0}});
    push("test", {{"val", 0.2}});
    context().pendingImage = test::patternImage(8, 6);
    EXPECT_EQ(frame(), (Programs{"adjust+vignette", "blit", "curve", "test"}));
    EXPECT_EQ(applyOnce(), (Programs{"adjust+vignette", "blit", "curve+test"}));
}

TEST_F(FusedStackRender, ALookTableServesOneStageSoTheSameKindOfLookStartsTheNextPass) {
    push("lut", {{"id", 303.0}});
    push("lut", {{"id", 304.0}});
    push("lut", {{"id", 110.0}});
    push("adjust", {});
    context().pendingImage = test::patternImage(8, 6);
    frame();
    EXPECT_EQ(applyOnce(), (Programs{"cube", "cube+curve+adjust"}));
}

TEST_F(FusedStackRender, EachStageHasItsOwnUniformsAndTextureUnit) {
    push("lut", {{"id", 303.0}, {"val", 0.25}});
    push("adjust", {{"saturation", 0.2}});
    push("lut", {{"id", 110.0}, {"val", 0.75}});
    context().pendingImage = test::patternImage(8, 6);
    frame();
    test::LogCapture log;
    ASSERT_EQ(applyOnce(), (Programs{"cube+adjust+curve"}));
    EXPECT_TRUE(log.lines().empty()) << "each stage sets the slots of its own program: " << log.lines().front();
    const std::vector<gpu::UniformBlock>& stages = renderer->stageUniforms();
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_FLOAT_EQ(stages[0].floats[0], 0.25f) << "the cube's val";
    EXPECT_FLOAT_EQ(stages[1].floats[0], 0.4f) << "adjust's saturation";
    EXPECT_FLOAT_EQ(stages[2].floats[0], 0.75f) << "the curves' val";
    EXPECT_FLOAT_EQ(stages[2].floats[1], 1.17f) << "the curves' strength";
    for (const gpu::UniformBlock& stage : stages) EXPECT_EQ(stage.width, 8.0f);
    // A copy: the renderer hands its passes out by value.
    const std::map<int, int> textures = renderer->texturePasses().back().textures;
    EXPECT_EQ(textures.size(), 3u) << "the input and one look table per look stage";
    EXPECT_EQ(textures.count(gpu::Renderer::fusedTextureUnit(0)), 1u);
    EXPECT_EQ(textures.count(gpu::Renderer::fusedTextureUnit(2)), 1u);
    EXPECT_EQ(renderer->textures().count(100), 0u) << "the look tables are released after the pass";
}

}  // namespace
