#include "engine/filters/ZrToneFilters.h"

#include <algorithm>
#include <cmath>

#include "base/ZrLog.h"

namespace {

// Two straight lines meet at 6500 K with different slopes: v = 0.25 gives 23250 K, v = 0.75 gives
// 4250 K. Equal steps of the control therefore change the temperature far more on the cool side.
float kelvinOf(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    if (v < 0.5f) return (0.5f - v) * 2.0f * 33500.0f + 6500.0f;
    if (v > 0.5f) return (v - 0.5f) * 2.0f * -4500.0f + 6500.0f;
    return 6500.0f;
}

}  // namespace

std::array<float, 3> temperatureFactors(float v, float scale) {
    float kelvin = kelvinOf(v);
    float c = kelvin / 100.0f;
    float red, green, blue;
    // Up to 6600 K red stays full and the others follow logarithms; above it blue stays full and
    // the others fall by powers. At v = 1, 2000 K, c is 20 and the channels are about 255, 136.9
    // and 13.9.
    if (kelvin <= 6600.0f) {
        red = 255.0f;
        green = 99.4708f * std::log(c) - 161.11957f;
        blue = kelvin <= 1900.0f ? 0.0f : 138.51773f * std::log(c - 10.0f) - 305.0448f;
    } else {
        red = 329.69873f * std::pow(c - 60.0f, -0.13320476f);
        green = 288.12216f * std::pow(c - 60.0f, -0.075514846f);
        blue = 255.0f;
    }
    // The clamp comes before the scaling, so a scale above 1 can yield factors above 1.
    auto factor = [scale](float channel) { return std::clamp(channel, 0.0f, 255.0f) * scale / 255.0f; };
    return {factor(red), factor(green), factor(blue)};
}

float gainOf(float x) {
    float y = 2.0f * x;
    // The lower half is the reciprocal of the upper, so opposite settings cancel: 0.25 gives 1 /
    // 1.5 = 0.667 and 0.75 gives 1.5. The divisor exceeds 1 whenever that branch runs.
    return y >= 1.0f ? y : 1.0f / (2.0f - y);
}

void ZrFilterNull::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, "blit");
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterNull::print() { zr::logInfo("  null"); }

void ZrFilterTest::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterTest::setPixelUniforms(ZrEnv& env) {
    env.renderer.set(gpu::uniforms::test::val, val);
}

void ZrFilterTest::print() { zr::logInfo("  test: val %.2f", val.get()); }

void ZrFilterInv::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterInv::print() { zr::logInfo("  inv"); }

void ZrFilterAlpha::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterAlpha::setPixelUniforms(ZrEnv& env) {
    env.renderer.set(gpu::uniforms::alpha::val, val);
}

void ZrFilterAlpha::print() { zr::logInfo("  alpha: val %.2f", val.get()); }

void ZrFilterBeta::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterBeta::setPixelUniforms(ZrEnv& env) {
    env.renderer.set(gpu::uniforms::beta::val, val);
}

void ZrFilterBeta::print() { zr::logInfo("  beta: val %.2f", val.get()); }

void ZrFilterAlphaBeta::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterAlphaBeta::setPixelUniforms(ZrEnv& env) {
    env.renderer.set(gpu::uniforms::alphaBeta::gain, alpha);
    env.renderer.set(gpu::uniforms::alphaBeta::offset, beta);
}

void ZrFilterAlphaBeta::print() {
    zr::logInfo("  alphaBeta: alpha %.2f, beta %.2f", alpha.get(), beta.get());
}

void ZrFilterAdjust::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterAdjust::setPixelUniforms(ZrEnv& env) {
    std::array<float, 3> temperature = temperatureFactors(colorTemp);
    env.renderer.set(gpu::uniforms::adjust::saturation, 2.0f * saturation);
    env.renderer.set(gpu::uniforms::adjust::brightnessGain, gainOf(gamma));
    env.renderer.set(gpu::uniforms::adjust::exposureStops, 4.0f * exposure - 2.0f);
    env.renderer.set(gpu::uniforms::adjust::contrast, 2.0f * contrast - 1.0f);
    env.renderer.set(gpu::uniforms::adjust::whiteBalance, temperature[0], temperature[1], temperature[2]);
    // White balance and exposure as one gain per channel, worked out here once instead of an
    // exponential and three divisions for every pixel: 7 % of the pass on llvmpipe. The neutral
    // factors are the default temperature's, so that the default gain is exactly 1.
    std::array<float, 3> neutral = temperatureFactors(0.5f);
    float exposureGain = std::exp2((4.0f * exposure - 2.0f) / 2.2f);
    env.renderer.set(gpu::uniforms::adjust::lightGain, temperature[0] / neutral[0] * exposureGain,
                     temperature[1] / neutral[1] * exposureGain, temperature[2] / neutral[2] * exposureGain, 1.0f);
}

void ZrFilterAdjust::print() {
    zr::logInfo("  adjust: contrast %.2f saturation %.2f gamma %.2f exposure %.2f colorTemp %.2f",
                contrast.get(), saturation.get(), gamma.get(), exposure.get(), colorTemp.get());
}

void ZrFilterColorTemp::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterColorTemp::setPixelUniforms(ZrEnv& env) {
    std::array<float, 3> temperature = temperatureFactors(val);
    env.renderer.set(gpu::uniforms::colorTemp::amount, amount);
    env.renderer.set(gpu::uniforms::colorTemp::whiteBalance, temperature[0], temperature[1], temperature[2]);
}

void ZrFilterColorTemp::print() { zr::logInfo("  colorTemp: val %.2f amount %.2f", val.get(), amount.get()); }

void ZrFilterBalance::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterBalance::setPixelUniforms(ZrEnv& env) {
    env.renderer.set(gpu::uniforms::balance::gains, gainOf(r), gainOf(g), gainOf(b));
    env.renderer.set(gpu::uniforms::balance::presLum, presLum);
}

void ZrFilterBalance::print() {
    zr::logInfo("  balance: r %.2f g %.2f b %.2f presLum %.2f ", r.get(), g.get(), b.get(), presLum.get());
}
