#include "engine/filters/ZrBlurFilters.h"

#include <algorithm>

#include "base/ZrLog.h"
#include "engine/filters/ZrFilterMath.h"

namespace {

// The largest standard deviation, in working pixels, that the blur program runs with.
constexpr float kMaxWorkingSigma = 2.5f;

// A texture of src's size holding src blurred with stdev, for a pass that reads it as texture 1.
int blurredCopy(ZrEnv& env, int src, float stdev) {
    int blurred = env.renderer.newTexture(env.renderer.textureSize(src), false);
    gaussianBlur(env, src, blurred, stdev);
    return blurred;
}

}  // namespace

void gaussianBlur(ZrEnv& env, int src, int dst, float stdev) {
    ZrFilterGblur blur;
    blur.stdev.set(stdev);
    blur.render(env, src, dst);
}

const ZrToonStyleTable& toonStyleTable() {
    static const ZrToonStyleTable table = {
        {1, {gpu::uniforms::dodgeSketch::val, gpu::uniforms::dodgeSketch::pxsize, true}},
        {2, {gpu::uniforms::quantSketch::val, gpu::uniforms::quantSketch::pxsize, false}},
        {3, {gpu::uniforms::quantToon::val, gpu::uniforms::quantToon::pxsize, false}},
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

void ZrFilterGblur::render(ZrEnv& env, int src, int dst) {
    ZrSize source = env.renderer.textureSize(src);
    float sigma = stdev * static_cast<float>(std::max(source.width, source.height)) / 1000.0f;

    // Written so that a NaN sigma takes the reduced branch (a 1 x 1 copy) and never reaches
    // the blur program as its standard deviation.
    ZrSize working = source;
    float workingSigma = sigma;
    if (!(sigma <= kMaxWorkingSigma)) {
        float reduction = kMaxWorkingSigma / sigma;
        working.width = std::max(1, zr::roundToInt(reduction * static_cast<float>(source.width)));
        working.height = std::max(1, zr::roundToInt(reduction * static_cast<float>(source.height)));
        workingSigma = kMaxWorkingSigma;
    }

    int a = env.renderer.newTexture(working, false);
    int b = env.renderer.newTexture(working, false);

    // Source resampled to the working size into A.
    setupPass(env, src, "null");
    env.renderer.renderToTexture(a, false);
    // Horizontal blur A -> B.
    setupPass(env, a, "gblur");
    env.renderer.set(gpu::uniforms::gblur::sigma, workingSigma);
    env.renderer.set(gpu::uniforms::gblur::vertical, 0.0f);
    env.renderer.renderToTexture(b, false);
    // Vertical blur B -> A.
    setupPass(env, b, "gblur");
    env.renderer.set(gpu::uniforms::gblur::sigma, workingSigma);
    env.renderer.set(gpu::uniforms::gblur::vertical, 1.0f);
    env.renderer.renderToTexture(a, false);
    // A resampled back to the source size into the destination.
    setupPass(env, a, "null");
    env.renderer.renderToTexture(dst, false);

    env.renderer.releaseTexture(a);
    env.renderer.releaseTexture(b);
}

void ZrFilterGblur::print() { zr::logInfo("  gblur: stdev %.2f (relative to %d)", stdev.get(), 1000); }

void ZrFilterUsm::render(ZrEnv& env, int src, int dst) {
    int blurred = blurredCopy(env, src, stdev);
    setupPass(env, src, "usm");
    env.renderer.bindTexture(blurred, 1);
    env.renderer.set(gpu::uniforms::usm::amount, 2.0f * val);
    env.renderer.set(gpu::uniforms::usm::thres, thres);
    env.renderer.renderToTexture(dst, false);
    env.renderer.releaseTexture(blurred);
}

void ZrFilterUsm::print() {
    zr::logInfo("  usm: stdev %.2f val %.2f thres %.2f", stdev.get(), val.get(), thres.get());
}

void ZrFilterHdr::render(ZrEnv& env, int src, int dst) {
    int blurred = blurredCopy(env, src, stdev);
    setupPass(env, src, "hdr");
    env.renderer.bindTexture(blurred, 1);
    env.renderer.set(gpu::uniforms::hdr::macro, macro);
    env.renderer.set(gpu::uniforms::hdr::micro, micro);
    env.renderer.set(gpu::uniforms::hdr::top, top);
    env.renderer.set(gpu::uniforms::hdr::meanLuminance, env.meanLuminance);
    env.renderer.renderToTexture(dst, false);
    env.renderer.releaseTexture(blurred);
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
    int blurred = toonStyle.blurred ? blurredCopy(env, src, stdev) : -1;
    setupPass(env, src, toonStyle.program());
    if (toonStyle.blurred) env.renderer.bindTexture(blurred, 1);
    env.renderer.set(toonStyle.val, val);
    env.renderer.set(toonStyle.pxsize, pxsize);
    env.renderer.renderToTexture(dst, false);
    if (toonStyle.blurred) env.renderer.releaseTexture(blurred);
}

void ZrFilterToon::print() {
    zr::logInfo("  toon: style %d val %.2f pxsize %d stdev %.2f", style.get(), val.get(),
                zr::truncToInt(pxsize), stdev.get());
}
