#include "engine/filters/ZrEffects.h"

#include <cstdlib>
#include <vector>

#include "base/ZrLog.h"
#include "engine/filters/ZrBlurFilters.h"
#include "engine/filters/ZrGeometryFilters.h"

namespace {

// Scales a draw to a byte: 1073741824 gives 128. The product needs 64 bits, since a large draw
// times 256 does not fit in an int.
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
            // Three separate statements fix the order of the draws. As arguments of one call they
            // could be evaluated in any order, and the image could differ between compilers.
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
    // The slot's size tells whether the noise is already there: a texture of exactly this size is
    // taken as filled, so the image is generated and uploaded only when the size differs.
    if (env.renderer.textureSize(gpu::Renderer::kNoiseTexture) == noiseSize) return;
    std::vector<uint8_t> image = noiseImage();
    env.renderer.createTexture(gpu::Renderer::kNoiseTexture, noiseSize, true);
    env.renderer.setTextureData(gpu::Renderer::kNoiseTexture, image.data());
}

// What an internal row's pass reads besides the source as texture 0.
enum class Input { Source, Noise, Blurred };

void internalPass(ZrEnv& env, int src, int dst, const ZrFilterFx& fx, gpu::FloatSlot val, Input input,
                  const std::function<void(gpu::Renderer&)>& moreUniforms = {}) {
    int texture1 = -1;
    ZrWorkingBlur blurred;
    if (input == Input::Noise) {
        ensureNoiseTexture(env);
        texture1 = gpu::Renderer::kNoiseTexture;
    } else if (input == Input::Blurred) {
        // The blur at its working size; the pass samples it where the image covers it.
        blurred = ZrFilterGblur::workingBlur(env, src,
                                             static_cast<float>(4.0 * static_cast<double>(fx.val.get()) + 1.0));
        texture1 = blurred.texture;
    }
    fx.setupEffectPass(env, src, val, texture1);
    if (input == Input::Blurred) env.renderer.set(gpu::uniforms::linearLight::blurCoverage, blurred.coverageX, blurred.coverageY);
    if (moreUniforms) moreUniforms(env.renderer);
    env.renderer.renderToTexture(dst, false);
    if (input == Input::Blurred) env.renderer.releaseTexture(texture1);
}

ZrFxRow pass(gpu::FloatSlot val, Input input = Input::Source) {
    return {std::string(val.shader), input == Input::Blurred ? ZrFxKind::InternalBlurred : ZrFxKind::Internal,
            input == Input::Noise, 0,
            [val, input](ZrEnv& env, int src, int dst, const ZrFilterFx& fx) {
                internalPass(env, src, dst, fx, val, input);
            },
            {},
            std::nullopt};
}

// A pass whose program reads the source only at the pixel's own position.
ZrFxRow pixelPass(gpu::FloatSlot val, Input input = Input::Source) {
    ZrFxRow row = pass(val, input);
    row.pixelStrength = val;
    return row;
}

ZrFxRow channelSeparation(int32_t direction) {
    return {"chansep", ZrFxKind::Internal, false, direction,
            [direction](ZrEnv& env, int src, int dst, const ZrFilterFx& fx) {
                internalPass(env, src, dst, fx, gpu::uniforms::chansep::val, Input::Source,
                             [direction](gpu::Renderer& renderer) {
                                 renderer.set(gpu::uniforms::chansep::direction, direction);
                             });
            },
            {},
            std::nullopt};
}

ZrFxRow borrowed(std::string filter, ZrFxRender render, ZrFxOutputSize outputSize = {}) {
    return {std::move(filter), ZrFxKind::External, false, 0, std::move(render), std::move(outputSize), std::nullopt};
}

ZrFxRow toon(int32_t style) {
    const ZrToonStyle& toonStyle = toonStyleTable().at(style);
    return {toonStyle.program(), ZrFxKind::External, false, style,
            [style](ZrEnv& env, int src, int dst, const ZrFilterFx& fx) { renderToon(env, src, dst, style, fx.val); },
            {},
            std::nullopt};
}

}  // namespace

const ZrFxTable& fxTable() {
    namespace u = gpu::uniforms;
    static const ZrFxTable table = {
        {101, channelSeparation(0)},
        {102, channelSeparation(1)},
        {103, channelSeparation(2)},
        {104, pass(u::slices1::val, Input::Noise)},
        {105, pass(u::slices2::val, Input::Noise)},
        {107, pixelPass(u::scanlines::val)},
        {108, pixelPass(u::scanlines2::val)},
        {109, pixelPass(u::grain::val, Input::Noise)},
        {110, pixelPass(u::grain2::val, Input::Noise)},
        {121, pixelPass(u::plasma1::val)},
        {122, pixelPass(u::plasma2::val)},
        {123, pass(u::plasma3::val)},
        {131, pass(u::mirror1::val)},
        {132, pass(u::reflect::val)},
        {141, pass(u::stretch1::val)},
        {142, pass(u::stretch2::val)},
        {201, pass(u::redBlue::val)},
        {202, pass(u::barrel::strength)},
        {210, pass(u::linearLight::val, Input::Blurred)},
        {301, borrowed("tiltShift",
                       [](ZrEnv& env, int src, int dst, const ZrFilterFx& fx) {
                           renderTiltShift(env, src, dst, fx.val, 0.0f, 5.0f);
                       })},
        {302, borrowed("fisheye",
                       [](ZrEnv& env, int src, int dst, const ZrFilterFx& fx) {
                           renderFisheye(env, src, dst, fx.val, fx.val2, fx.val3, gpu::Renderer::kOpaqueBlack);
                       })},
        {303, borrowed(
                  "mirror",
                  [](ZrEnv& env, int src, int dst, const ZrFilterFx& fx) { renderMirror(env, src, dst, fx.val); },
                  [](ZrSize source, const ZrFilterFx& fx) { return mirrorOutputSize(source, fx.val); })},
        {351, toon(1)},
        {352, toon(2)},
        {355, toon(3)},
        {901, pass(u::glitch1::val, Input::Noise)},
        {906, pass(u::glitch6::val, Input::Noise)},
        {907, pass(u::glitch7::val, Input::Noise)},
        {999, pixelPass(u::test::val)},
    };
    return table;
}

void ZrFilterFx::render(ZrEnv& env, int src, int dst) {
    // Looked up without inserting: the table is shared and the id comes from outside.
    auto found = fxTable().find(id);
    // This also covers the default id 0, which has no row: the source is copied unchanged.
    // outputSize returns the source size for such ids, so the copy fits dst.
    if (found == fxTable().end()) {
        zr::logError("fx: unknown effect id %d", id.get());
        setupPass(env, src, "blit");
        env.renderer.renderToTexture(dst, false);
        return;
    }
    found->second.render(env, src, dst, *this);
}

// The pass is set up first because the texture binding and the uniform apply to the program it
// selects.
void ZrFilterFx::setupEffectPass(ZrEnv& env, int src, gpu::FloatSlot valSlot, int texture1) const {
    setupPass(env, src, std::string(valSlot.shader));
    if (texture1 >= 0) env.renderer.bindTexture(texture1, 1);
    env.renderer.set(valSlot, val);
}

std::optional<std::string> ZrFilterFx::pixelProgram() const {
    auto found = fxTable().find(id);
    if (found == fxTable().end() || !found->second.pixelStrength) return std::nullopt;
    return found->second.program;
}

void ZrFilterFx::setPixelUniforms(ZrEnv& env) {
    auto found = fxTable().find(id);
    if (found == fxTable().end() || !found->second.pixelStrength) return;
    if (found->second.noise) {
        ensureNoiseTexture(env);
        env.renderer.bindTexture(gpu::Renderer::kNoiseTexture, 1);
    }
    env.renderer.set(*found->second.pixelStrength, val);
}

ZrSize ZrFilterFx::outputSize(ZrEnv& env, int src) {
    ZrSize source = env.renderer.textureSize(src);
    auto found = fxTable().find(id);
    // The order of the tests matters: found may be dereferenced only once it is known not to be
    // the end.
    if (found == fxTable().end() || !found->second.outputSize) return source;
    return found->second.outputSize(source, *this);
}

void ZrFilterFx::print() {
    zr::logInfo("  fx: id %d val %.2f (%.2f %.2f)", id.get(), val.get(), val2.get(), val3.get());
}

std::string ZrFilterFx::trackInfo() { return zr::formatText("%d", id.get()); }
