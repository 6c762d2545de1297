#include "engine/filters/ZrGeometryFilters.h"

#include <algorithm>
#include <cmath>

#include "base/ZrLog.h"
#include "engine/filters/ZrBlurFilters.h"
#include "engine/filters/ZrFilterMath.h"

namespace {

// The angle constants of the GPU uniforms; the crop geometry depends on their exact values.
constexpr float kPi = 3.14159f;
// Slightly below the true pi/2, so std::tan of it is a large positive number and not a negative
// one. At 90 degrees the divisions below therefore give an offset close to 0.
constexpr float kHalfPi = 1.570795f;

float radiansOf(float degrees) { return degrees * kPi / 180.0f; }

float distance(float x0, float y0, float x1, float y1) {
    float dx = x1 - x0;
    float dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

// Works in the bounding box of the turned image. Two lines through the box centre, the diagonals
// of the wanted rectangle, are cut with the image's left-hand edges, and symmetry about the centre
// gives the rest. For 400 x 300 turned by 90 degrees at aspect 4/3 the box is 300 x 400 and the
// result is about x 0, y 87.5, 300 wide and 225 high. Expects width to be at least height.
ZrRectF landscapeCropRect(float angleDegrees, float width, float height, float aspect) {
    // Fold the angle into 0..pi/2: the rectangle is the same for theta, -theta and theta + pi.
    float turned = std::fmod(angleDegrees, 360.0f);
    // std::fmod keeps the sign of its first argument, so negative angles are lifted first. For
    // example -45 becomes 315, then 135 after the modulo by pi, and the fold below makes it 45.
    if (turned < 0) turned += 360.0f;
    float theta = std::fmod(radiansOf(turned), kPi);
    if (theta > kHalfPi) theta = kPi - theta;

    float sinTheta = std::sin(theta);
    float cosTheta = std::cos(theta);
    float tanTheta = std::tan(theta);
    float boxWidth = cosTheta * width + sinTheta * height;
    float sinWidth = sinTheta * width;
    float boxHeight = sinWidth + cosTheta * height;

    // The diagonal of a rectangle of the target aspect.
    float phi = boxWidth / boxHeight < aspect ? std::atan2(boxWidth / aspect, boxWidth)
                                              : std::atan2(boxHeight, boxHeight * aspect);
    // Both branches above give a slope of 1 / aspect, so an aspect of 4/3 gives 0.75.
    float tanPhi = std::tan(phi);
    // The height at which the falling diagonal crosses the box's left side: 0.5 * (400 - 225) =
    // 87.5 in the example. It is negative when the box is wider than the target aspect.
    float m = 0.5f * (boxHeight - boxWidth / aspect);

    // Where the diagonal from the top-left meets the rotated image's upper-left edge ...
    float x1 = (sinWidth - m) / (tanTheta + tanPhi);
    float y1 = m + tanPhi * x1;
    // ... and where the other diagonal meets its lower-left edge; the nearer corner binds.
    float x2 = (boxHeight - m - sinWidth) / (tanPhi + std::tan(kHalfPi - theta));
    float y2 = (boxHeight - m) - tanPhi * x2;

    float centreX = boxWidth / 2;
    float centreY = boxHeight / 2;
    // Each crossing is the furthest a corner can go along its diagonal. Taking the one further
    // from the centre would push the other corners outside the image.
    if (distance(centreX, centreY, x1, y1) < distance(centreX, centreY, x2, y2))
        return {x1, y1, boxWidth - 2 * x1, boxHeight - 2 * y1};
    // Here the corner found is the bottom-left one, so y2 is mirrored in the box to get the top
    // edge.
    return {x2, boxHeight - y2, boxWidth - 2 * x2, 2 * y2 - boxHeight};
}

}  // namespace

ZrRectF rotatedCropRect(float angleDegrees, ZrSize source, float aspect) {
    float width = static_cast<float>(source.width);
    float height = static_cast<float>(source.height);
    if (source.width >= source.height) return landscapeCropRect(angleDegrees, width, height, aspect);
    // A portrait image is solved lying on its side: 300 x 400 at aspect 0.75 becomes 400 x 300 at
    // 4/3. The result is turned back by swapping x with y and w with h.
    ZrRectF t = landscapeCropRect(angleDegrees, height, width, 1.0f / aspect);
    return {std::trunc(t.y), std::trunc(t.x), std::trunc(t.h), std::trunc(t.w)};
}

ZrSize mirrorOutputSize(ZrSize source, float val) {
    // f is half the output width as a share of the source width: val 1 gives 0.85, so 1000 pixels
    // become 1700. outputSide then keeps the result between 1 and its upper limit.
    float f = static_cast<float>(static_cast<double>(val) * 0.7 + 0.15);
    return {zr::outputSide(2.0f * f * static_cast<float>(source.width)), source.height};
}

void renderMirror(ZrEnv& env, int src, int dst, float val) {
    ZrFilterMirror mirror;
    mirror.val.set(val);
    mirror.render(env, src, dst);
}

void renderFisheye(ZrEnv& env, int src, int dst, float val, float zoom, float pan, uint32_t bg) {
    ZrFilterFisheye fisheye;
    fisheye.val.set(val);
    fisheye.zoom.set(zoom);
    fisheye.pan.set(pan);
    // The argument holds a signed integer, so opaque black is stored as a negative number; render
    // casts it back to the same 32 bits.
    fisheye.bg.set(static_cast<int32_t>(bg));
    fisheye.render(env, src, dst);
}

void renderTiltShift(ZrEnv& env, int src, int dst, float val, float angleDegrees, float stdev) {
    ZrFilterTiltShift tiltShift;
    tiltShift.val.set(val);
    tiltShift.angle.set(angleDegrees);
    tiltShift.stdev.set(stdev);
    tiltShift.render(env, src, dst);
}

// Returns an empty string when the arguments are usable, otherwise the first problem found.
// Fractions that are only off by rounding are changed in place, so render and outputSize see the
// corrected values.
std::string ZrFilterCrop::argsProblem() {
    for (ZrFloatArg* fraction : {&x, &y, &w, &h}) {
        std::string problem = fraction->problemWith(fraction->get());
        if (!problem.empty()) return std::string("crop: ") + fraction->name() + " " + problem;
        // Reached only by values that passed the range check with its slack, so this removes at
        // most a rounding error: -0.00005 becomes 0.
        fraction->set(std::clamp(fraction->get(), 0.0f, 1.0f));
    }
    // Runs after the clamp, so a tiny negative width that has just become 0 is refused as well.
    if (w <= 0.0f || h <= 0.0f)
        return zr::formatText("crop: w %g and h %g must be above 0", w.get(), h.get());
    // The sums are compared in double precision: x + w of 0.3 + 0.7 in floats is not above 1.
    auto within = [](ZrFloatArg& start, ZrFloatArg& length) {
        double end = static_cast<double>(start.get()) + static_cast<double>(length.get());
        if (end > 1.0 + kRoundingSlack) return false;
        // The length gives way and the start stays: x 0.3 with w 0.70005 ends at 1.00005, within
        // the slack, and w becomes 0.7.
        if (end > 1.0) length.set(1.0f - start.get());
        return true;
    };
    if (!within(x, w))
        return zr::formatText("crop: x + w is %g; the rectangle must end inside the image (at most 1)",
                              static_cast<double>(x.get()) + w.get());
    if (!within(y, h))
        return zr::formatText("crop: y + h is %g; the rectangle must end inside the image (at most 1)",
                              static_cast<double>(y.get()) + h.get());
    return {};
}

void ZrFilterCrop::render(ZrEnv& env, int src, int dst) {
    // A copy of whole source pixels: sampling the rectangle where its edges fall between pixels
    // resampled the whole photo and softened it (42 dB from the exact crop at x = 0.05 of 4032).
    // A texel copy, not a pass: a fraction of a pass's cost.
    ZrSize origin = pixelOrigin(env.renderer.textureSize(src));
    if (!env.renderer.copyTexture(src, origin.width, origin.height, dst))
        zr::logError("crop: cannot copy texture %d into texture %d", src, dst);
}

ZrSize ZrFilterCrop::outputSize(ZrEnv& env, int src) {
    ZrSize source = env.renderer.textureSize(src);
    // Partial pixels are dropped: half of a 333-pixel width gives 166. A very thin crop still gets
    // a side of 1.
    return {zr::outputSide(w * static_cast<float>(source.width)),
            zr::outputSide(h * static_cast<float>(source.height))};
}

ZrSize ZrFilterCrop::pixelOrigin(ZrSize source) const {
    auto snapped = [](float fraction, int32_t side, int32_t kept) {
        int32_t start = zr::roundToInt(fraction * static_cast<float>(side));
        return std::clamp(start, 0, std::max(side - kept, 0));
    };
    return {snapped(x, source.width, zr::outputSide(w * static_cast<float>(source.width))),
            snapped(y, source.height, zr::outputSide(h * static_cast<float>(source.height)))};
}

void ZrFilterCrop::print() {
    zr::logInfo("  crop: x %.2f y %.2f w %.2f h %.2f", x.get(), y.get(), w.get(), h.get());
}

void ZrFilterFlip::render(ZrEnv& env, int src, int dst) {
    // A mirrored texel copy, not a pass (1 left-right, 2 top-bottom, anything else unchanged).
    if (!env.renderer.copyTexture(src, 0, 0, dst, {dir == 1, dir == 2}))
        zr::logError("flip: cannot copy texture %d into texture %d", src, dst);
}

void ZrFilterFlip::print() { zr::logInfo("  flip: %d", dir.get()); }

std::string ZrFilterQuickRot::argsProblem() {
    if (rot % 90 != 0) return zr::formatText("Invalid QuickRot angle %d", rot.get());
    // The remainder keeps the sign in C++, so -90 gives -1 and the next line turns it into 270,
    // while 450 gives 1 and becomes 90.
    int32_t quarter = (rot / 90) % 4;
    rot.set(quarter < 0 ? 90 * quarter + 360 : 90 * quarter);
    return {};
}

void ZrFilterQuickRot::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, "quickRot");
    env.renderer.set(gpu::uniforms::quickRot::rotation, rot);
    env.renderer.renderToTexture(dst, false);
}

ZrSize ZrFilterQuickRot::outputSize(ZrEnv& env, int src) {
    ZrSize source = env.renderer.textureSize(src);
    // Comparing with two values is enough only because argsProblem has reduced the angle; an
    // unreduced -90 would not swap the sides.
    if (rot == 90 || rot == 270) return {source.height, source.width};
    return source;
}

void ZrFilterQuickRot::print() { zr::logInfo("  quickRot: rot %d", rot.get()); }

void ZrFilterFreeRot::render(ZrEnv& env, int src, int dst) {
    ZrSize source = env.renderer.textureSize(src);
    float width = static_cast<float>(source.width);
    float height = static_cast<float>(source.height);
    ZrRectF crop = rotatedCropRect(rot, source, width / height);
    // The crop has the source's aspect, so the two ratios agree except for rounding, and the
    // larger one is used. In the 90 degree example both are about 1.33.
    float zoom = std::max(width / crop.w, height / crop.h);
    setupPass(env, src, "freeRot");
    env.renderer.set(gpu::uniforms::freeRot::angle, radiansOf(rot));
    env.renderer.set(gpu::uniforms::freeRot::zoom, zoom);
    env.renderer.renderToTexture(dst, false);
}

ZrSize ZrFilterFreeRot::outputSize(ZrEnv& env, int src) {
    ZrSize source = env.renderer.textureSize(src);
    float aspect = static_cast<float>(source.width) / static_cast<float>(source.height);
    // The same call as in render, so the destination has the size of the rectangle that the zoom
    // was computed for.
    ZrRectF crop = rotatedCropRect(rot, source, aspect);
    return {zr::outputSide(crop.w), zr::outputSide(crop.h)};
}

void ZrFilterFreeRot::print() { zr::logInfo("  freeRot: %.2f", rot.get()); }

void ZrFilterMirror::render(ZrEnv& env, int src, int dst) {
    // Takes the width after truncation and limiting, so the program works with the real width of
    // dst and not with the unrounded product.
    float outputWidth = static_cast<float>(outputSize(env, src).width);
    setupPass(env, src, "mirror");
    env.renderer.set(gpu::uniforms::mirror::outputWidth, outputWidth);
    env.renderer.renderToTexture(dst, false);
}

ZrSize ZrFilterMirror::outputSize(ZrEnv& env, int src) {
    return mirrorOutputSize(env.renderer.textureSize(src), val);
}

void ZrFilterMirror::print() { zr::logInfo("  mirror: val %.2f", val.get()); }

void ZrFilterBarrel::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, "barrel");
    // Passed on unscaled, to the same uniform that effect 202 drives with its own val.
    env.renderer.set(gpu::uniforms::barrel::strength, val);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterBarrel::print() { zr::logInfo("  barrel: val %.2f", val.get()); }

void ZrFilterFisheye::render(ZrEnv& env, int src, int dst) {
    // The arguments are mapped to the program's ranges: val 0 to 2 becomes 0 to 1, zoom 0 to 1
    // becomes 0.9 to 1.5, and pan 0 to 1 becomes -1 to 1. The default zoom of 0.1667 gives a scale
    // of about 1, and pan 0.5 gives no shift.
    float strength = 0.5f * val;
    float scale = 0.6f * zoom + 0.9f;
    float shift = 2.0f * pan - 1.0f;
    setupPass(env, src, "fisheye");
    env.renderer.set(gpu::uniforms::fisheye::strength, strength);
    env.renderer.set(gpu::uniforms::fisheye::zoom, scale);
    env.renderer.set(gpu::uniforms::fisheye::pan, shift);
    env.renderer.setColor(gpu::uniforms::fisheye::bg, static_cast<uint32_t>(bg.get()));
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterFisheye::print() {
    zr::logInfo("  fisheye: val %.2f zoom %.2f pan %.2f bg #%08X", val.get(), zoom.get(), pan.get(),
                static_cast<uint32_t>(bg.get()));
}

void ZrFilterTiltShift::render(ZrEnv& env, int src, int dst) {
    // The blur at its working size, sampled by the pass itself rather than enlarged first.
    ZrWorkingBlur blurred = ZrFilterGblur::workingBlur(env, src, stdev);
    // Sharp source as texture 0 and the blur as texture 1, combined along the tilted band.
    setupPass(env, src, "tiltShift");
    env.renderer.bindTexture(blurred.texture, 1);
    env.renderer.set(gpu::uniforms::tiltShift::bandWidth, val);
    env.renderer.set(gpu::uniforms::tiltShift::angle, radiansOf(angle));
    env.renderer.set(gpu::uniforms::tiltShift::blurCoverage, blurred.coverageX, blurred.coverageY);
    env.renderer.renderToTexture(dst, false);
    env.renderer.releaseTexture(blurred.texture);
}

void ZrFilterTiltShift::print() {
    zr::logInfo("  tiltShift: val %.2f angle %.2f stdev %.2f", val.get(), angle.get(), stdev.get());
}

void ZrFilterVignette::render(ZrEnv& env, int src, int dst) {
    setupPass(env, src, *pixelProgram());
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
}

void ZrFilterVignette::setPixelUniforms(ZrEnv& env) {
    float inner = 2.0f - (val * 0.6f + 0.7f);
    env.renderer.set(gpu::uniforms::vignette::inner, inner);
    env.renderer.set(gpu::uniforms::vignette::outer, inner + dist);
}

void ZrFilterVignette::print() { zr::logInfo("  vignette: val %.2f dist %.2f", val.get(), dist.get()); }
