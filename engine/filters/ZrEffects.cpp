#include "engine/filters/ZrEffects.h"

#include <cstdlib>
#include <vector>

#include "base/ZrLog.h"
#include "engine/filters/ZrBlurFilters.h"
#include "engine/filters/ZrGeometryFilters.h"

namespace {

using ExternalEffect = void (*)(ZrEnv& env, int src, int dst, const ZrFilterFx& fx, const ZrFxRow& row);

const std::map<std::string, ExternalEffect>& externalEffects() {
    static const std::map<std::string, ExternalEffect> effects = {
        {"tiltShift",
         [](ZrEnv& env, int src, int dst, const ZrFilterFx& fx, const ZrFxRow&) {
             renderTiltShift(env, src, dst, fx.val, 0.0f, 5.0f);
         }},
        {"fisheye",
         [](ZrEnv& env, int src, int dst, const ZrFilterFx& fx, const ZrFxRow&) {
             renderFisheye(env, src, dst, fx.val, fx.val2, fx.val3, 0xFF000000u);
         }},
        {"mirror",
         [](ZrEnv& env, int src, int dst, const ZrFilterFx& fx, const ZrFxRow&) {
             renderMirror(env, src, dst, fx.val);
         }},
        {"dodgeSketch",
         [](ZrEnv& env, int src, int dst, const ZrFilterFx& fx, const ZrFxRow& row) {
             renderToon(env, src, dst, row.param, fx.val);
         }},
        {"quantSketch",
         [](ZrEnv& env, int src, int dst, const ZrFilterFx& fx, const ZrFxRow& row) {
             renderToon(env, src, dst, row.param, fx.val);
         }},
        {"quantToon",
         [](ZrEnv& env, int src, int dst, const ZrFilterFx& fx, const ZrFxRow& row) {
             renderToon(env, src, dst, row.param, fx.val);
         }},
    };
    return effects;
}

uint8_t noiseByte(int drawn) { return static_cast<uint8_t>((static_cast<int64_t>(drawn) * 256) / 2147483647); }

// The same 1280 x 1280 BGRA image on every run: rand_r from state 0, rows from the bottom up,
// each pixel drawing red, green and blue in that order, alpha 1.
std::vector<uint8_t> noiseImage() {
    constexpr int side = ZrFilterFx::kNoiseSide;
    std::vector<uint8_t> bytes(static_cast<size_t>(side) * side * 4);
    unsigned int state = 0;
    for (int row = side - 1; row >= 0; --row) {
        for (int column = 0; column < side; ++column) {
            uint8_t* pixel = &bytes[(static_cast<size_t>(row) * side + column) * 4];
            uint8_t red = noiseByte(rand_r(&state));
            uint8_t green = noiseByte(rand_r(&state));
            uint8_t blue = noiseByte(rand_r(&state));
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
            pixel[3] = 1;
        }
    }
    return bytes;
}

void ensureNoiseTexture(ZrEnv& env) {
    constexpr ZrSize noiseSize{ZrFilterFx::kNoiseSide, ZrFilterFx::kNoiseSide};
    if (env.renderer.textureSize(gpu::Renderer::kNoiseTexture) == noiseSize) return;
    std::vector<uint8_t> image = noiseImage();
    env.renderer.createTexture(gpu::Renderer::kNoiseTexture, noiseSize, true);
    env.renderer.setTextureData(gpu::Renderer::kNoiseTexture, image.data());
}

}  // namespace

const ZrFxTable& fxTable() {
    using enum ZrFxKind;
    static const ZrFxTable table = {
        {101, {"chansep", Internal, false, 0}},
        {102, {"chansep", Internal, false, 1}},
        {103, {"chansep", Internal, false, 2}},
        {104, {"slices1", Internal, true, 0}},
        {105, {"slices2", Internal, true, 0}},
        {107, {"scanlines", Internal, false, 0}},
        {108, {"scanlines2", Internal, false, 0}},
        {109, {"grain", Internal, true, 0}},
        {110, {"grain2", Internal, true, 0}},
        {121, {"plasma1", Internal, false, 0}},
        {122, {"plasma2", Internal, false, 0}},
        {123, {"plasma3", Internal, false, 0}},
        {131, {"mirror1", Internal, false, 0}},
        {132, {"reflect", Internal, false, 0}},
        {141, {"stretch1", Internal, false, 0}},
        {142, {"stretch2", Internal, false, 0}},
        {201, {"redBlue", Internal, false, 0}},
        {202, {"barrel", Internal, false, 0}},
        {210, {"linearLight", InternalBlurred, false, 0}},
        {301, {"tiltShift", External, false, 0}},
        {302, {"fisheye", External, false, 0}},
        {303, {"mirror", External, false, 0}},
        {351, {"dodgeSketch", External, false, 1}},
        {352, {"quantSketch", External, false, 2}},
        {355, {"quantToon", External, false, 3}},
        {901, {"glitch1", Internal, true, 0}},
        {906, {"glitch6", Internal, true, 0}},
        {907, {"glitch7", Internal, true, 0}},
        {999, {"test", Internal, false, 0}},
    };
    return table;
}

void ZrFilterFx::render(ZrEnv& env, int src, int dst) {
    // Looked up without inserting: the table is shared and the id comes from outside.
    auto found = fxTable().find(id);
    if (found == fxTable().end()) {
        zr::logError("fx: unknown effect id %d", id.get());
        setupPass(env, src, "blit");
        env.renderer.renderToTexture(dst, false);
        return;
    }
    if (found->second.kind == ZrFxKind::External)
        renderExternal(env, src, dst, found->second);
    else
        renderInternal(env, src, dst, found->second);
}

void ZrFilterFx::renderExternal(ZrEnv& env, int src, int dst, const ZrFxRow& row) {
    auto effect = externalEffects().find(row.program);
    if (effect == externalEffects().end()) {
        zr::logError("fx: unknown external shader %s in fx %d", row.program.c_str(), id.get());
        return;
    }
    effect->second(env, src, dst, *this, row);
}

void ZrFilterFx::renderInternal(ZrEnv& env, int src, int dst, const ZrFxRow& row) {
    if (row.noise) ensureNoiseTexture(env);
    bool blurs = row.kind == ZrFxKind::InternalBlurred;
    int blurred = -1;
    if (blurs) {
        blurred = env.renderer.newTexture(env.renderer.textureSize(src), false);
        gaussianBlur(env, src, blurred, static_cast<float>(4.0 * static_cast<double>(val.get()) + 1.0));
    }

    setupPass(env, src, row.program);
    if (row.noise) env.renderer.bindTexture(gpu::Renderer::kNoiseTexture, 1);
    if (blurs) env.renderer.bindTexture(blurred, 1);
    env.renderer.setFloatUniform(0, val);
    env.renderer.setIntUniform(0, row.param);
    env.renderer.renderToTexture(dst, false);

    if (blurs) env.renderer.releaseTexture(blurred);
}

ZrSize ZrFilterFx::outputSize(ZrEnv& env, int src) {
    ZrSize source = env.renderer.textureSize(src);
    auto found = fxTable().find(id);
    if (found != fxTable().end() && found->second.kind == ZrFxKind::External && found->second.program == "mirror")
        return mirrorOutputSize(source, val);
    return source;
}

void ZrFilterFx::print() {
    zr::logInfo("  fx: id %d val %.2f (%.2f %.2f)", id.get(), val.get(), val2.get(), val3.get());
}

std::string ZrFilterFx::trackInfo() { return zr::formatText("%d", id.get()); }
