#include "engine/render/ZrComposition.h"

#include <algorithm>

#include "engine/filters/ZrGeometryFilters.h"
#include "gpu/Renderer.h"

namespace zr {
namespace {

constexpr float kPi = 3.14159f;

// Vertex float slots of the "scale" vertex shader.
constexpr int kScaleZoom = 0;
constexpr int kScalePanX = 1;
constexpr int kScalePanY = 2;
// Fragment float slots of the "split" program.
constexpr int kSplitDrawableWidth = 0;
constexpr int kSplitDrawableHeight = 1;
constexpr int kSplitValue = 2;
// Vertex float slots of the "rot" vertex shader.
constexpr int kRotDrawableWidth = 0;
constexpr int kRotDrawableHeight = 1;
constexpr int kRotScale = 2;
constexpr int kRotRadians = 3;
// Fragment float slots of the "rotmask" program.
constexpr int kMaskOutputAspect = 0;
constexpr int kMaskDrawableAspect = 1;

// Shared by the three views: the quad fits the output's aspect into the drawable's, and the
// pass clears around it with the background colour. Returns the output's size.
ZrSize screenBase(const ZrFilterStack& stack, ZrEnv& env, ZrSize drawable) {
    ZrSize output = env.renderer.textureSize(static_cast<int>(stack.dstIndex));
    env.renderer.setImageAspect(static_cast<double>(output.width) / output.height,
                                static_cast<double>(drawable.width) / drawable.height);
    env.renderer.setClearColor(stack.bgColor);
    return output;
}

void setZoomUniforms(ZrEnv& env, const ZrViewSettings& view) {
    env.renderer.setVertexFloatUniform(kScaleZoom, view.zoom);
    env.renderer.setVertexFloatUniform(kScalePanX, view.panX);
    env.renderer.setVertexFloatUniform(kScalePanY, view.panY);
}

// The split program reads the direction from the sign of its split value: positive for a
// vertical divider (left/right), negative for a horizontal one (top/bottom).
float splitProgramValue(const ZrViewSettings& view) {
    return view.viewMode == ZrViewMode::splitTopBottom ? -view.splitValue : view.splitValue;
}

}  // namespace

void composePlain(const ZrFilterStack& stack, ZrEnv& env, ZrSize drawable, const ZrViewSettings& view) {
    screenBase(stack, env, drawable);
    env.renderer.useProgram("blit", "scale", false);
    env.renderer.bindTexture(static_cast<int>(stack.dstIndex), 0);
    setZoomUniforms(env, view);
    env.renderer.screenRenderPass();
}

void composeSplit(const ZrFilterStack& stack, ZrEnv& env, ZrSize drawable, const ZrViewSettings& view) {
    composePlain(stack, env, drawable, view);
    // The source image keeps the output's quad, so both halves line up even after a crop.
    env.renderer.useProgram("split", "scale", true);
    env.renderer.bindTexture(gpu::Renderer::kSourceTexture, 0);
    setZoomUniforms(env, view);
    env.renderer.setFloatUniform(kSplitDrawableWidth, static_cast<float>(drawable.width));
    env.renderer.setFloatUniform(kSplitDrawableHeight, static_cast<float>(drawable.height));
    env.renderer.setFloatUniform(kSplitValue, splitProgramValue(view));
    env.renderer.screenRenderPass();
}

void composeRotation(const ZrFilterStack& stack, ZrEnv& env, ZrSize drawable,
                     const ZrViewSettings& view) {
    ZrSize output = env.renderer.textureSize(static_cast<int>(stack.dstIndex));
    float outputAspect = static_cast<float>(output.width) / static_cast<float>(output.height);
    float drawableAspect = static_cast<float>(drawable.width) / static_cast<float>(drawable.height);
    ZrRectF kept = rotatedCropRect(view.rotAngle, output, outputAspect);
    float scale = std::max(kept.w / static_cast<float>(output.width),
                           kept.h / static_cast<float>(output.height));

    // The output turned and enlarged so that the part a rotation keeps fills the fitted area.
    screenBase(stack, env, drawable);
    env.renderer.useProgram("blit", "rot", false);
    env.renderer.bindTexture(static_cast<int>(stack.dstIndex), 0);
    env.renderer.setVertexFloatUniform(kRotDrawableWidth, static_cast<float>(drawable.width));
    env.renderer.setVertexFloatUniform(kRotDrawableHeight, static_cast<float>(drawable.height));
    env.renderer.setVertexFloatUniform(kRotScale, 1.0f / scale);
    env.renderer.setVertexFloatUniform(kRotRadians, view.rotAngle * kPi / 180.0f);
    env.renderer.screenRenderPass();

    // The mask over the whole target, blended over what the rotation loses.
    env.renderer.resetImageAspect();
    env.renderer.setClearColor(gpu::Renderer::kOpaqueBlack);
    env.renderer.useProgram("rotmask", std::nullopt, true);
    env.renderer.setColorUniform(stack.maskColor);
    env.renderer.setFloatUniform(kMaskOutputAspect, outputAspect);
    env.renderer.setFloatUniform(kMaskDrawableAspect, drawableAspect);
    env.renderer.screenRenderPass();
}

}  // namespace zr
