// Which named uniform slots each filter's passes set: the host and the shaders share the names
// of gpu/UniformSlots.inc, so a pass that sets a slot of another program, or forgets one, shows
// here by name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/filters/FilterFixture.h"

namespace {

using test::FilterFixture;

// A pass reduced to its program and the names of the slots it set. The values are left out, so a
// table row stays valid when a default changes.
struct NamedPass {
    std::string program;
    std::vector<std::string> uniforms;

    // Compares the names in order, so setting the same slots in a different sequence counts as a
    // difference too.
    bool operator==(const NamedPass&) const = default;
};

// Lets GoogleTest print a failed comparison readably, for example as gblur { sigma vertical }. It
// has to live in the namespace of NamedPass to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const NamedPass& pass) {
    out << pass.program << " {";
    for (const std::string& name : pass.uniforms) out << " " << name;
    return out << " }";
}

struct NamesCase {
    std::string filter;
    ZrFilterArgsMap args;
    std::vector<NamedPass> passes;
};

class UniformNames : public FilterFixture {};

const std::vector<std::string> kBlurSlots = {"nearWeights", "farWeights", "vertical"};

TEST_F(UniformNames, EachPassSetsTheSlotsItsProgramNames) {
    // stdev 40 of 1200 pixels: sigma 48, halved five times.
    const std::vector<NamedPass> blur = {{"reduce4", {}}, {"reduce4", {}}, {"reduce2", {}},
                                         {"gblur@5", kBlurSlots}, {"gblur@5", kBlurSlots},
                                         {"enlarge", {"coverage"}}};
    const std::vector<NamedPass> fullSizeBlur = {{"gblur@8", kBlurSlots}, {"gblur@8", kBlurSlots}};
    // The passes that read the blur at its working size follow it without its enlargement.
    auto after = [&blur](NamedPass last) {
        std::vector<NamedPass> passes(blur.begin(), blur.end() - 1);
        passes.push_back(std::move(last));
        return passes;
    };
    const std::vector<NamesCase> cases = {
        {"adjust", {}, {{"adjust", {"saturation", "brightnessGain", "exposureStops", "contrast", "whiteBalance", "lightGain"}}}},
        {"colorTemp", {}, {{"colorTemp", {"amount", "whiteBalance"}}}},
        {"balance", {}, {{"balance", {"gains", "presLum"}}}},
        {"alphaBeta", {}, {{"alphaBeta", {"gain", "offset"}}}},
        {"quickRot", {{"rot", 90.0}}, {{"quickRot", {"rotation"}}}},
        {"freeRot", {{"rot", 10.0}}, {{"freeRot", {"angle", "zoom"}}}},
        {"mirror", {}, {{"mirror", {"outputWidth"}}}},
        {"fisheye", {}, {{"fisheye", {"strength", "zoom", "pan", "bg"}}}},
        {"vignette", {}, {{"vignette", {"inner", "outer"}}}},
        {"lut", {{"id", 200.0}}, {{"curve", {"val", "strength"}}}},
        {"lut", {{"id", 300.0}}, {{"cube", {"val"}}}},
        {"gblur", {{"stdev", 40.0}}, blur},
        {"hdr", {{"stdev", 40.0}}, after({"hdr", {"blurCoverage", "macro", "micro", "top", "meanLuminance"}})},
        {"usm", {{"stdev", 40.0}}, after({"usm", {"amount", "thres", "coverage"}})},
        {"toon", {{"stdev", 40.0}}, after({"dodgeSketch", {"blurCoverage", "val", "pxsize"}})},
        {"toon", {{"style", 2.0}}, {{"quantSketch", {"val", "pxsize"}}}},
        {"tiltShift", {{"stdev", 40.0}}, after({"tiltShift", {"bandWidth", "angle", "blurCoverage"}})},
        {"fx", {{"id", 210.0}, {"val", 1.0}}, {{"reduce4", {}}, {"gblur@5", kBlurSlots}, {"gblur@5", kBlurSlots},
                                               {"linearLight", {"val", "blurCoverage"}}}},
        {"gblur", {{"stdev", 2.0}}, fullSizeBlur},
        {"fx", {{"id", 102.0}}, {{"chansep", {"val", "direction"}}}},
        {"fx", {{"id", 202.0}}, {{"barrel", {"strength"}}}},
        {"fx", {{"id", 109.0}}, {{"grain", {"val"}}}},
        {"fx", {{"id", 303.0}}, {{"mirror", {"outputWidth"}}}},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.filter + " case " + std::to_string(&c - cases.data()));
        test::LogCapture log;
        setSource({1200, 800});
        ZrFilterPtr filter = make(c.filter, c.args);
        ASSERT_TRUE(filter);
        run(*filter);
        std::vector<NamedPass> passes;
        for (const test::PassRecord& pass : renderer->texturePasses()) passes.push_back({pass.program, pass.uniformsSet});
        EXPECT_EQ(passes, c.passes);
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
}

}  // namespace
