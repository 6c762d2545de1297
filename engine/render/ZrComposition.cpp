#include "engine/render/ZrComposition.h"

#include <algorithm>

#include "engine/filters/ZrGeometryFilters.h"
#include "gpu/Renderer.h"

namespace zr {
namespace {

constexpr float kPi = 3.14159f;

namespace scaleShader = gpu::uniforms::scale;
namespace splitProgram = gpu::uniforms::split;
namespace rotShader = gpu::uniforms::rot;
namespace maskProgram = gpu::uniforms::rotmask;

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
    env.renderer.set(scaleShader::zoom, view.zoom);
    env.renderer.set(scaleShader::panX, view.panX);
    env.renderer.set(scaleShader::panY, view.panY);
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
    env.renderer.set(splitProgram::drawableWidth, static_cast<float>(drawable.width));
    env.renderer.set(splitProgram::drawableHeight, static_cast<float>(drawable.height));
    env.renderer.set(splitProgram::splitValue, splitProgramValue(view));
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
    env.renderer.set(rotShader::drawableSize, static_cast<float>(drawable.width), static_cast<float>(drawable.height));
    env.renderer.set(rotShader::scale, 1.0f / scale);
    env.renderer.set(rotShader::angle, view.rotAngle * kPi / 180.0f);
    env.renderer.screenRenderPass();

    // The mask over the whole target, blended over what the rotation loses.
    env.renderer.resetImageAspect();
    env.renderer.setClearColor(gpu::Renderer::kOpaqueBlack);
    env.renderer.useProgram("rotmask", std::nullopt, true);
    env.renderer.setColor(maskProgram::maskColor, stack.maskColor);
    env.renderer.set(maskProgram::outputAspect, outputAspect);
    env.renderer.set(maskProgram::drawableAspect, drawableAspect);
    env.renderer.screenRenderPass();
}

}  // namespace zr
