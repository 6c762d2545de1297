#include "engine/render/ZrReadback.h"

#include <algorithm>
#include <cstdint>

#include "gpu/Renderer.h"

namespace zr {

ZrSize fittedSize(ZrSize size, int maxSide) {
    int32_t longer = std::max(size.width, size.height);
    if (maxSide <= 0 || longer <= maxSide) return size;
    auto shrink = [&](int32_t side) {
        return static_cast<int32_t>(static_cast<int64_t>(side) * maxSide / longer);
    };
    if (size.width >= size.height) return {maxSide, shrink(size.height)};
    return {shrink(size.width), maxSide};
}

cv::Mat renderToMat(const ZrFilterStack& stack, ZrEnv& env, int maxSide) {
    env.renderer.resetImageAspect();
    env.renderer.setClearColor(gpu::Renderer::kOpaqueBlack);
    int output = static_cast<int>(stack.dstIndex);
    ZrSize outputSize = env.renderer.textureSize(output);
    ZrSize size = fittedSize(outputSize, maxSide);
    if (size.width <= 0 || size.height <= 0) return {};
    // At full size the output is read as it is: a copy into a temporary texture would give the
    // same pixels for the price of a full-size texture and pass.
    if (size == outputSize) {
        env.renderer.finish();
        return env.renderer.readPixels(output);
    }

    int target = env.renderer.newTexture(size, true);
    if (target < 0) return {};
    env.renderer.useProgram("blit", std::nullopt, false);
    env.renderer.bindTexture(output, 0);
    env.renderer.renderToTexture(target, true);
    cv::Mat pixels = env.renderer.readPixels(target);
    env.renderer.releaseTexture(target);
    return pixels;
}

cv::Mat takeOutput(ZrFilterStack& stack, ZrEnv& env) {
    int output = static_cast<int>(stack.dstIndex);
    if (!env.renderer.textureExists(output)) return {};
    for (int index : {gpu::Renderer::kSourceTexture, 1, 2})
        if (index != output) env.renderer.releaseTexture(index);
    env.renderer.releaseSpareTextures();
    // Passes still reading the released textures end first, so that their memory is free for
    // the read-back's buffer.
    env.renderer.finish();
    cv::Mat pixels = env.renderer.readPixels(output);
    env.renderer.releaseTexture(output);
    stack.renderState = ZrFilterStack::NeedsAll;
    return pixels;
}

}  // namespace zr
