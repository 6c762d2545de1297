#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/filters/ZrBlurFilters.h"
#include "tests/filters/FilterFixture.h"

namespace {

using test::FilterFixture;

class BlurFilters : public FilterFixture {};

// A reduced blur runs with what remains of the wanted variance once the reduction's boxes
// (1/12 of a working pixel squared, less 1/12 of a source pixel squared) and the enlargement
// (1/6) have blurred: sqrt(sigma^2 - (1 - 4^-halvings) / 12 - 1 / 6).
constexpr float kAfterFiveHalvings = 2.449506f;
constexpr float kAfterThreeHalvings = 2.449756f;

TEST_F(BlurFilters, GaussianBlurWorksAtMostWithSigmaTwoAndAHalf) {
    struct Case {
        ZrSize source;
        float stdev;
        ZrSize working;
        float sigma;
        std::vector<int> steps;  // of the reduction: 4 for two halvings, 2 for one
    };
    const std::vector<Case> cases = {
        {{1000, 1000}, 1.0f, {1000, 1000}, 1.0f, {}},
        {{1000, 800}, 2.5f, {1000, 800}, 2.5f, {}},                       // sigma 2.5 still runs at full size
        {{1000, 800}, 4.0f, {500, 400}, 1.941863f, {2}},                  // sigma 4: one halving
        {{1000, 800}, 10.0f, {250, 200}, 2.450553f, {4}},                 // sigma 10: two
        {{4000, 3000}, 20.0f, {125, 94}, kAfterFiveHalvings, {4, 4, 2}},  // sigma 80: 1/32, 93.75 rounds up
        {{3000, 4000}, 20.0f, {94, 125}, kAfterFiveHalvings, {4, 4, 2}},
        {{4000, 2}, 20.0f, {125, 1}, kAfterFiveHalvings, {4, 4, 2}},      // a thin side keeps one pixel
        // Sigma 8000: twelve halvings end at 1 x 1 with 8000 / 4096 left.
        {{2, 4000}, 2000.0f, {1, 1}, 1.888041f, {4, 4, 4, 4, 4, 4}},
        {{1000, 800}, 0.0f, {1000, 800}, 0.0f, {}},
        {{1000, 800}, -1.0f, {1000, 800}, -1.0f, {}},
        {{1000, 800}, NAN, {1, 1}, 2.449490f, {4, 4, 4, 4, 4}},  // never handed to the blur program as sigma
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.width << "x" << c.source.height << " stdev " << c.stdev);
        setSource(c.source);
        env.renderer.createTexture(1, c.source, false);
        renderer->clearEvents();
        gaussianBlur(env, 0, 1, c.stdev);
        std::vector<test::PassRecord> passes = renderer->texturePasses();
        EXPECT_EQ(passes.size(), expectBlur(passes, 0, 0, c.source, 1, c.working, c.sigma, c.steps));
        expectTemporariesReleased();
        // At full size one working texture: the vertical pass writes the destination.
        EXPECT_EQ(created().size(), c.steps.empty() ? 1u : c.steps.size() + 1);
    }
}

TEST_F(BlurFilters, GblurRequiresStdev) {
    ZrFilterPtr filter = createFilter("gblur");
    auto* gblur = dynamic_cast<ZrFilterGblur*>(filter.get());
    ASSERT_TRUE(gblur);
    EXPECT_FALSE(filter->parseArgs(ZrFilterArgsDict()));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"E gblur: stdev not defined"});

    log.clear();
    EXPECT_TRUE(filter->parseArgs(ZrFilterArgsDict({{"stdev", 4.0}})));
    EXPECT_EQ(gblur->stdev.get(), 4.0f);
    EXPECT_TRUE(log.lines().empty());

    // A later change without stdev is refused the same way and falls back to 0.
    EXPECT_FALSE(filter->parseArgs(ZrFilterArgsDict({{"val", 1.0}})));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"E gblur: stdev not defined"});
    EXPECT_EQ(gblur->stdev.get(), 0.0f);
}

TEST_F(BlurFilters, GblurFilterIsTheBlurIntoItsDestination) {
    const ZrSize source{4000, 3000};
    setSource(source);
    ZrFilterPtr filter = make("gblur", {{"stdev", 20.0}});
    run(*filter);
    EXPECT_EQ(renderer->passPrograms(),
              (std::vector<std::string>{"reduce4", "reduce4", "reduce2", "gblur@8", "gblur@8", "enlarge"}));
    expectBlur(renderer->texturePasses(), 0, 0, source, 1, {125, 94}, kAfterFiveHalvings, {4, 4, 2});
    expectTemporariesReleased();
}

// A filter whose last pass reads the source as texture 0 and, for the blurring ones, the blur at
// its working size as texture 1 (no pass enlarges it), after the passes of the blur.
struct BlendCase {
    std::string name;
    ZrFilterArgsMap args;
    std::string program;
    bool blurs;
    ZrSize working;  // of the blur, for the 1000 x 800 source
    float sigma;
    std::vector<int> steps;
    std::vector<float> floats;
};

TEST_F(BlurFilters, SharpenHdrAndToonPassSequences) {
    const ZrSize source{1000, 800};
    env.meanLuminance = 0.37f;
    const std::vector<BlendCase> cases = {
        // stdev 1 of the 1000-pixel side: sigma 1 at full size.
        // stdev 20: sigma 20, halved three times.
        {"hdr", {}, "hdr", true, {125, 100}, kAfterThreeHalvings, {4, 2}, {0.5f, 0.5f, 0.2f, 0.37f}},
        {"hdr",
         {{"macro", 0.9}, {"micro", 0.1}, {"top", 0.0}},
         "hdr",
         true,
         {125, 100},
         kAfterThreeHalvings,
         {4, 2},
         {0.9f, 0.1f, 0.0f, 0.37f}},
        // The blur covers the image exactly: coverage 1, 1 after val and pxsize.
        {"toon", {}, "dodgeSketch", true, {125, 100}, kAfterThreeHalvings, {4, 2}, {0.5f, 2.0f, 1.0f, 1.0f}},
        {"toon", {{"style", 2.0}, {"val", 0.7}}, "quantSketch", false, {}, 0, {}, {0.7f, 2.0f, 0, 0}},
        {"toon", {{"style", 3.0}, {"pxsize", 5.0}}, "quantToon", false, {}, 0, {}, {0.5f, 5.0f, 0, 0}},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name + " case " + std::to_string(&c - cases.data()));
        setSource(source);
        ZrFilterPtr filter = make(c.name, c.args);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->outputSize(env, 0), source);
        run(*filter);
        std::vector<test::PassRecord> passes = renderer->texturePasses();
        ASSERT_EQ(passes.size(), c.blurs ? c.steps.size() + 3 : 1u);
        const test::PassRecord& last = passes.back();
        test::expectSetupPass(last, 0, source, c.program);
        EXPECT_EQ(last.target, 1);
        if (c.blurs) {
            int blurred = passes[passes.size() - 2].target;
            expectBlur(passes, 0, 0, source, kNotEnlarged, c.working, c.sigma, c.steps);
            for (int index : created()) EXPECT_LT(creation(index)->width, source.width) << "no texture of the image's size";
            ASSERT_TRUE(last.textures.count(1));
            EXPECT_EQ(last.textures.at(1), blurred);
        } else {
            EXPECT_FALSE(last.textures.count(1));
        }
        for (size_t slot = 0; slot < 4; ++slot) EXPECT_FLOAT_EQ(last.uniforms.floats[slot], c.floats[slot]) << slot;
        if (c.program == "hdr") {
            EXPECT_FLOAT_EQ(last.uniforms.fvec3[0], 1.0f) << "coverage";
            EXPECT_FLOAT_EQ(last.uniforms.fvec3[1], 1.0f);
        }
        expectTemporariesReleased();
    }
}

TEST_F(BlurFilters, SharpenReadsTheBlurAtItsWorkingSize) {
    struct Case {
        ZrSize source;
        ZrFilterArgsMap args;
        ZrSize working;
        float sigma;
        std::vector<int> steps;
        std::vector<float> floats;  // amount, thres, coverage
    };
    const std::vector<Case> cases = {
        // stdev 1 of the 1000-pixel side: sigma 1 at full size.
        {{1000, 800}, {}, {1000, 800}, 1.0f, {}, {1.0f, 0.0f, 1.0f, 1.0f}},
        {{1000, 800}, {{"val", 0.8}, {"thres", 0.1}, {"stdev", 4.0}}, {500, 400}, 1.941863f, {2}, {1.6f, 0.1f, 1.0f, 1.0f}},
        // Sigma 8 of 1001 x 799: two halvings to 251 x 200, which covers 1004 x 800 pixels.
        {{1001, 799}, {{"stdev", 8.0}}, {251, 200}, 1.939900f, {4}, {1.0f, 0.0f, 1001.0f / 1004.0f, 799.0f / 800.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases.data()));
        setSource(c.source);
        ZrFilterPtr filter = make("usm", c.args);
        ASSERT_TRUE(filter);
        run(*filter);
        std::vector<test::PassRecord> passes = renderer->texturePasses();
        size_t blurPasses = expectBlur(passes, 0, 0, c.source, kNotEnlarged, c.working, c.sigma, c.steps);
        ASSERT_EQ(passes.size(), blurPasses + 1) << "no pass enlarges the blur";
        const test::PassRecord& last = passes.back();
        test::expectSetupPass(last, 0, c.source, "usm");
        EXPECT_EQ(last.target, 1);
        ASSERT_TRUE(last.textures.count(1));
        EXPECT_EQ(last.textures.at(1), passes[blurPasses - 1].target) << "the working texture of the blur";
        for (size_t slot = 0; slot < 4; ++slot) EXPECT_FLOAT_EQ(last.uniforms.floats[slot], c.floats[slot]) << slot;
        if (!c.steps.empty())
            for (int index : created())
                EXPECT_LT(creation(index)->width, c.source.width) << "no texture of the image's size";
        expectTemporariesReleased();
    }
}

TEST_F(BlurFilters, HdrPassesTheImagesMeanLuminance) {
    setSource({64, 64});
    for (float luminance : {0.0f, 1.0f}) {
        env.meanLuminance = luminance;
        ZrFilterPtr filter = make("hdr");
        run(*filter);
        EXPECT_EQ(renderer->texturePasses().back().uniforms.floats[3], luminance);
    }
}

TEST_F(BlurFilters, UnknownToonStyleCopiesTheSource) {
    const ZrSize source{320, 240};
    const size_t styles = toonStyleTable().size();
    for (int32_t style : {0, 4, -1, 355}) {
        SCOPED_TRACE(style);
        setSource(source);
        log.clear();
        // Parsing refuses the style; code that sets the field itself gets a plain copy.
        ZrFilterToon toon;
        EXPECT_FALSE(toon.parseArgs(ZrFilterArgsDict({{"style", static_cast<double>(style)}})));
        log.clear();
        toon.style.set(style);
        IZrFilter* filter = &toon;
        run(*filter);
        std::vector<test::PassRecord> passes = renderer->texturePasses();
        ASSERT_EQ(passes.size(), 1u);
        test::expectSetupPass(passes[0], 0, source, "blit");
        EXPECT_EQ(passes[0].target, 1);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"E toon: unknown style " + std::to_string(style)});
        EXPECT_TRUE(created().empty());
        EXPECT_EQ(toonStyleTable().size(), styles);
    }
    EXPECT_EQ(styles, 3u);
}

}  // namespace
