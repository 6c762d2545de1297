#include "engine/filters/ZrBlurFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/ZrLog.h"
#include "engine/filters/ZrFilterMath.h"

namespace {

// The largest standard deviation, in working pixels, that the blur program runs with. The
// halvings leave between half of it and all of it: enough for the bilinear enlargement not to
// show (a Gaussian of over a working pixel), few enough taps for a cheap pass.
constexpr float kMaxWorkingSigma = 2.5f;

// How a blur of sigma source pixels runs: on the source, or on a copy of it halved by area
// (means of 2 x 2 pixels, so that every pixel counts the same and equal details stay equal)
// until sigma is at most kMaxWorkingSigma working pixels.
struct BlurPlan {
    int halvings = 0;
    ZrSize working;
    // Of the blur passes.
    float sigma = 0;
};

BlurPlan planBlur(ZrSize source, float sigma) {
    // Written so that a NaN sigma halves down to 1 x 1 and never reaches the blur program.
    BlurPlan plan{0, source, sigma};
    while (!(plan.sigma <= kMaxWorkingSigma) && (plan.working.width > 1 || plan.working.height > 1)) {
        plan.working = {(plan.working.width + 1) / 2, (plan.working.height + 1) / 2};
        plan.sigma *= 0.5f;
        ++plan.halvings;
    }
    // Left above the limit by a NaN, or by a side that reached one pixel (whose blur is a copy).
    if (!(plan.sigma <= kMaxWorkingSigma)) plan.sigma = kMaxWorkingSigma;
    if (plan.halvings == 0) return plan;
    // The halvings' boxes and the bilinear enlargement blur too, by about 1/12 and 1/6 of a
    // working pixel squared; the Gaussian passes add what remains of the wanted variance.
    double wanted = plan.sigma;
    double step = std::ldexp(1.0, plan.halvings);
    double added = (1.0 - 1.0 / (step * step)) / 12.0 + 1.0 / 6.0;
    plan.sigma = static_cast<float>(std::sqrt(std::max(wanted * wanted - added, 0.0)));
    return plan;
}

// The blur passes' taps on each side reach ceil(3 sigma) texels; at kMaxWorkingSigma that is 8.
constexpr int kMaxRadius = 8;

// The normalised weights of a Gaussian's taps 0 .. radius on one side (the other side mirrors
// them), computed once per pass here rather than for every tap of every pixel on the GPU.
struct TapWeights {
    int radius = 0;
    std::array<float, kMaxRadius + 1> weights{1.0f};
};

TapWeights tapWeights(float sigma) {
    TapWeights taps;
    // Sigma 0 (or a negative one) copies.
    if (!(sigma > 0.0f)) return taps;
    taps.radius = std::min(static_cast<int>(std::ceil(3.0f * sigma)), kMaxRadius);
    std::array<double, kMaxRadius + 1> raw{};
    double total = 0;
    for (int i = 0; i <= taps.radius; ++i) {
        raw[static_cast<size_t>(i)] = std::exp(-0.5 * i * i / (static_cast<double>(sigma) * sigma));
        total += i == 0 ? raw[0] : 2.0 * raw[static_cast<size_t>(i)];
    }
    for (int i = 0; i <= kMaxRadius; ++i)
        taps.weights[static_cast<size_t>(i)] = static_cast<float>(raw[static_cast<size_t>(i)] / total);
    return taps;
}

}  // namespace

void gaussianBlur(ZrEnv& env, int src, int dst, float stdev) {
    ZrFilterGblur blur;
    blur.stdev.set(stdev);
    blur.render(env, src, dst);
}

const ZrToonStyleTable& toonStyleTable() {
    static const ZrToonStyleTable table = {
        {1, {gpu::uniforms::dodgeSketch::val, gpu::uniforms::dodgeSketch::pxsize, true,
             gpu::uniforms::dodgeSketch::blurCoverage}},
        {2, {gpu::uniforms::quantSketch::val, gpu::uniforms::quantSketch::pxsize, false, std::nullopt}},
        {3, {gpu::uniforms::quantToon::val, gpu::uniforms::quantToon::pxsize, false, std::nullopt}},
    };
    return table;
}

void renderToon(ZrEnv& env, int src, int dst, int32_t style, float val) {
    ZrFilterToon toon;
    toon.style.set(style);
    toon.val.set(val);
    toon.render(env, src, dst);
}

std::string ZrFilterGblur::argsProblem() {
    if (!stdev.given()) return "gblur: stdev not defined";
    return {};
}

ZrWorkingBlur ZrFilterGblur::workingBlur(ZrEnv& env, int src, float stdev, int fullSizeTarget) {
    ZrSize source = env.renderer.textureSize(src);
    float sigma = stdev * static_cast<float>(std::max(source.width, source.height)) / 1000.0f;

    BlurPlan plan = planBlur(source, sigma);
    const ZrSize working = plan.working;
    const TapWeights taps = tapWeights(plan.sigma);
    // One direction over texture input (of its own size) into target.
    auto blurPass = [&](int input, int target, bool vertical) {
        const auto& w = taps.weights;
        setupPass(env, input, "gblur@" + std::to_string(taps.radius));
        env.renderer.set(gpu::uniforms::gblur::nearWeights, w[1], w[2], w[3], w[4]);
        env.renderer.set(gpu::uniforms::gblur::farWeights, w[5], w[6], w[7], w[8]);
        env.renderer.set(gpu::uniforms::gblur::vertical, vertical ? 1 : 0);
        env.renderer.renderToTexture(target, false);
    };

    // The reduction in "reduce4" passes of two halvings where they can and a "reduce2" pass of
    // one: fewer passes, and fewer roundings to 8 bits. Two cheaper-looking forms were measured on llvmpipe and left
    // out: folding the last halving into the horizontal pass (its taps reading 2 x 2 means by
    // bilinear fetches at the blocks' corners), and reading two taps per bilinear fetch. Neither
    // cost less CPU (its bilinear fetch costs what two exact ones do), and both rounded every
    // fetch to 8 bits: the fold brightened the blur by 0.1 level on average and up to 2, the
    // pairs took the full-size unsharp mask from 59.4 to 57.7 dB of the exact one.
    int level = src;
    ZrSize levelSize = source;
    for (int left = plan.halvings; left > 0;) {
        int step = left >= 2 ? 4 : 2;
        left -= step / 2;
        levelSize = {(levelSize.width + step - 1) / step, (levelSize.height + step - 1) / step};
        int next = env.renderer.newTexture(levelSize, false);
        setupPass(env, level, step == 4 ? "reduce4" : "reduce2");
        env.renderer.renderToTexture(next, false);
        if (level != src) env.renderer.releaseTexture(level);
        level = next;
    }

    // Horizontal, from the source itself (no copy of it first) or its reduction, into B; then
    // vertical, B into A: the reduction's texture, or at full size the caller's target or a new
    // texture beside the source.
    int b = env.renderer.newTexture(working, false);
    blurPass(level, b, false);
    int a = level != src ? level : fullSizeTarget >= 0 ? fullSizeTarget : env.renderer.newTexture(working, false);
    blurPass(b, a, true);
    env.renderer.releaseTexture(b);

    // Each working texel stands for a square of 2^halvings source pixels.
    float step = std::ldexp(1.0f, plan.halvings);
    return {a, static_cast<float>(source.width) / (step * static_cast<float>(working.width)),
            static_cast<float>(source.height) / (step * static_cast<float>(working.height))};
}

void ZrFilterGblur::render(ZrEnv& env, int src, int dst) {
    // At full size the vertical pass writes the destination itself.
    ZrWorkingBlur blurred = workingBlur(env, src, stdev, dst);
    if (blurred.texture == dst) return;
    // Back to the source size into the destination.
    setupPass(env, blurred.texture, "enlarge");
    env.renderer.set(gpu::uniforms::enlarge::coverage, blurred.coverageX, blurred.coverageY);
    env.renderer.renderToTexture(dst, false);
    env.renderer.releaseTexture(blurred.texture);
}

void ZrFilterGblur::print() { zr::logInfo("  gblur: stdev %.2f (relative to %d)", stdev.get(), 1000); }

void ZrFilterUsm::render(ZrEnv& env, int src, int dst) {
    preparePixelTextures(env, src);
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
    releasePixelTextures(env);
}

void ZrFilterUsm::preparePixelTextures(ZrEnv& env, int src) {
    // The pass reads the blur at its working size (a quarter of the pixels at stdev 1 of an
    // 8000-pixel side): with a full-size blurred copy the source, the copy and the output were
    // three image-sized textures at once, 549 MiB at 48 megapixels.
    releasePixelTextures(env);
    mBlurred = ZrFilterGblur::workingBlur(env, src, stdev);
}

void ZrFilterUsm::setPixelUniforms(ZrEnv& env) {
    env.renderer.bindTexture(mBlurred.texture, 1);
    env.renderer.set(gpu::uniforms::usm::amount, 2.0f * val);
    env.renderer.set(gpu::uniforms::usm::thres, thres);
    env.renderer.set(gpu::uniforms::usm::coverage, mBlurred.coverageX, mBlurred.coverageY);
}

void ZrFilterUsm::releasePixelTextures(ZrEnv& env) {
    if (mBlurred.texture >= 0) env.renderer.releaseTexture(mBlurred.texture);
    mBlurred = {};
}

void ZrFilterUsm::print() {
    zr::logInfo("  usm: stdev %.2f val %.2f thres %.2f", stdev.get(), val.get(), thres.get());
}

void ZrFilterHdr::render(ZrEnv& env, int src, int dst) {
    // Like the unsharp mask, the pass samples the blur at its working size: enlarging it first
    // was a full-size pass of its own.
    ZrWorkingBlur blurred = ZrFilterGblur::workingBlur(env, src, stdev);
    setupPass(env, src, "hdr");
    env.renderer.bindTexture(blurred.texture, 1);
    env.renderer.set(gpu::uniforms::hdr::blurCoverage, blurred.coverageX, blurred.coverageY, 0.0f);
    env.renderer.set(gpu::uniforms::hdr::macro, macro);
    env.renderer.set(gpu::uniforms::hdr::micro, micro);
    env.renderer.set(gpu::uniforms::hdr::top, top);
    env.renderer.set(gpu::uniforms::hdr::meanLuminance, env.meanLuminance);
    env.renderer.renderToTexture(dst, false);
    env.renderer.releaseTexture(blurred.texture);
}

void ZrFilterHdr::print() {
    zr::logInfo("  hdr: macro %.2f micro %.2f top %.2f stdev %.2f", macro.get(), micro.get(), top.get(),
                stdev.get());
}

std::string ZrFilterHdr::trackInfo() {
    return zr::formatText("%d,%d,%d", zr::roundToInt(macro * 100.0f), zr::roundToInt(micro * 100.0f),
                          zr::roundToInt(top * 100.0f));
}

void ZrFilterToon::render(ZrEnv& env, int src, int dst) {
    // Looked up without inserting: the table is shared and the style comes from outside.
    auto found = toonStyleTable().find(style);
    if (found == toonStyleTable().end()) {
        zr::logError("toon: unknown style %d", style.get());
        setupPass(env, src, "blit");
        env.renderer.renderToTexture(dst, false);
        return;
    }
    const ZrToonStyle& toonStyle = found->second;
    ZrWorkingBlur blurred;
    if (toonStyle.blurred) blurred = ZrFilterGblur::workingBlur(env, src, stdev);
    setupPass(env, src, toonStyle.program());
    if (toonStyle.blurred) {
        env.renderer.bindTexture(blurred.texture, 1);
        env.renderer.set(*toonStyle.blurCoverage, blurred.coverageX, blurred.coverageY);
    }
    env.renderer.set(toonStyle.val, val);
    env.renderer.set(toonStyle.pxsize, pxsize);
    env.renderer.renderToTexture(dst, false);
    if (toonStyle.blurred) env.renderer.releaseTexture(blurred.texture);
}

void ZrFilterToon::print() {
    zr::logInfo("  toon: style %d val %.2f pxsize %d stdev %.2f", style.get(), val.get(),
                zr::truncToInt(pxsize), stdev.get());
}
