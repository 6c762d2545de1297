/*
 * Checks the filters that change colour but not size, from the helper functions up to the rendered
 * pass. temperatureFactors and gainOf are tested first on their own; their results then reappear
 * as expected uniforms of adjust, colorTemp and balance. An error in a helper therefore fails its
 * own test as well as the rows that use it, while a failing row alone points at the filter's
 * wiring.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/filters/ZrToneFilters.h"
#include "tests/filters/FilterFixture.h"

namespace {

using test::FilterFixture;

// The control runs in two straight stretches that meet at 6500 K: 40000 down to 6500 over 0 to
// 0.5, then down to 2000 over 0.5 to 1. So 0.25 is (40000 + 6500) / 2 = 23250 K and 0.75 is (6500
// + 2000) / 2 = 4250 K.
TEST(TemperatureFactors, MatchReferenceValues) {
    struct Case {
        float v;
        std::array<float, 3> factors;
    };
    // Reference values of the kelvin-to-RGB fit at 40000, 23250, 6500, 4250 and 2000 K.
    const std::vector<Case> cases = {
        {0.0f, {0.5948f, 0.7276f, 1.0000f}},  {0.25f, {0.6511f, 0.7658f, 1.0000f}},
        {0.5f, {1.0000f, 0.9965f, 0.9806f}},  {0.75f, {1.0000f, 0.8308f, 0.6948f}},
        {1.0f, {1.0000f, 0.5367f, 0.0545f}},
        // Control values outside 0..1 are clamped.
        {1.7f, {1.0000f, 0.5367f, 0.0545f}},  {-3.0f, {0.5948f, 0.7276f, 1.0000f}},
    };
    for (const Case& c : cases) {
        std::array<float, 3> factors = temperatureFactors(c.v);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(factors[channel], c.factors[channel], 1e-4) << "v " << c.v << " channel " << channel;
    }
    // The second argument scales the factors: at 0.5 the green of 0.5367 comes out halved.
    std::array<float, 3> half = temperatureFactors(1.0f, 0.5f);
    EXPECT_NEAR(half[1], 0.5367f / 2, 1e-4);
}

// From the middle up the gain is 2x, below it 1 / (2 - 2x), so x and 1 - x cancel: 0.25 gives 1 /
// 1.5 and 0.75 gives 1.5. The row at 0.4999 checks that the two halves meet without a jump.
TEST(GainMapping, DoublesAboveTheMiddleAndInvertsBelow) {
    const std::vector<std::pair<float, float>> cases = {
        {0.0f, 0.5f}, {0.25f, 1.0f / 1.5f}, {0.5f, 1.0f}, {0.75f, 1.5f}, {1.0f, 2.0f}, {0.4999f, 1.0f / 1.0002f},
    };
    for (auto [x, gain] : cases) EXPECT_FLOAT_EQ(gainOf(x), gain) << x;
}

struct SinglePassCase {
    std::string name;
    ZrFilterArgsMap args;
    std::string program;
    std::vector<float> floats;                  // float uniforms 0.. that must hold these
    std::optional<std::array<float, 3>> vec3;  // reference values within 1e-4, when given
};

class ToneFilters : public FilterFixture {};

TEST_F(ToneFilters, EachRendersOnePassWithItsUniforms) {
    // The floats stand in slot order, not in the order of the arguments. In the long adjust row a
    // saturation of 0.25 arrives first as 0.5, exposure 1.0 third as 2.0 and contrast 0.75 last as
    // 0.5. Gamma and the three balance channels go through the mapping of gainOf.
    const std::vector<SinglePassCase> cases = {
        {"null", {}, "blit", {}, std::nullopt},
        {"test", {{"val", 0.3}}, "test", {0.3f}, std::nullopt},
        {"inv", {}, "inv", {}, std::nullopt},
        {"alpha", {}, "alpha", {1.0f}, std::nullopt},
        {"beta", {{"val", -0.2}}, "beta", {-0.2f}, std::nullopt},
        {"alphaBeta", {{"alpha", 0.7}, {"beta", 0.1}}, "alphaBeta", {0.7f, 0.1f}, std::nullopt},
        {"adjust", {}, "adjust", {1.0f, 1.0f, 0.0f, 0.0f}, {{1.0000f, 0.9965f, 0.9806f}}},
        {"adjust", {{"gamma", 0.0}}, "adjust", {1.0f, 0.5f, 0.0f, 0.0f}, std::nullopt},
        {"adjust", {{"gamma", 1.0}}, "adjust", {1.0f, 2.0f, 0.0f, 0.0f}, std::nullopt},
        {"adjust", {{"gamma", 0.25}}, "adjust", {1.0f, 1.0f / 1.5f, 0.0f, 0.0f}, std::nullopt},
        {"adjust",
         {{"contrast", 0.75}, {"saturation", 0.25}, {"exposure", 1.0}, {"colorTemp", 0.0}},
         "adjust",
         {0.5f, 1.0f, 2.0f, 0.5f},
         {{0.5948f, 0.7276f, 1.0000f}}},
        {"colorTemp", {}, "colorTemp", {1.0f}, {{1.0000f, 0.9965f, 0.9806f}}},
        {"colorTemp", {{"val", 1.0}, {"amount", 0.4}}, "colorTemp", {0.4f}, {{1.0000f, 0.5367f, 0.0545f}}},
        {"balance", {{"r", 0.0}, {"g", 0.5}, {"b", 1.0}}, "balance", {0.5f, 1.0f, 2.0f, 1.0f}, std::nullopt},
        {"balance", {{"r", 0.25}, {"presLum", 0.0}}, "balance", {1.0f / 1.5f, 1.0f, 1.0f, 0.0f}, std::nullopt},
    };
    const ZrSize source{640, 480};
    for (const SinglePassCase& c : cases) {
        SCOPED_TRACE(c.name + " " + c.program + " case " + std::to_string(&c - cases.data()));
        setSource(source);
        ZrFilterPtr filter = make(c.name, c.args);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->outputSize(env, 0), source);
        run(*filter);

        std::vector<test::PassRecord> passes = renderer->texturePasses();
        ASSERT_EQ(passes.size(), 1u);
        const test::PassRecord& pass = passes[0];
        test::expectSetupPass(pass, 0, source, c.program);
        EXPECT_EQ(pass.target, 1);
        EXPECT_EQ(pass.textures.size(), 1u);
        for (size_t slot = 0; slot < 4; ++slot) {
            // Slots beyond the listed ones must be zero, so a filter that writes one slot too many
            // fails even when the row does not mention it.
            float expected = slot < c.floats.size() ? c.floats[slot] : 0.0f;
            EXPECT_FLOAT_EQ(pass.uniforms.floats[slot], expected) << "float " << slot;
        }
        if (c.vec3) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(pass.uniforms.fvec3[i], (*c.vec3)[i], 1e-4) << "vec3 " << i;
        }
        EXPECT_TRUE(created().empty());
    }
}

}  // namespace
