#include "engine/render/ZrReadback.h"

#include <algorithm>
#include <cstdint>

#include "engine/render/ZrStackRender.h"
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

cv::Mat renderToMat(ZrFilterStack& stack, ZrEnv& env, int maxSide) {
    renderDeferredTail(stack, env);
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
    renderDeferredTail(stack, env);
    if (!keepOnlyOutput(stack, env)) return {};
    cv::Mat pixels = env.renderer.readPixels(static_cast<int>(stack.dstIndex));
    releaseOutput(stack, env);
    return pixels;
}

bool keepOnlyOutput(ZrFilterStack& stack, ZrEnv& env) {
    int output = static_cast<int>(stack.deferredTail > 0 ? stack.srcIndex : stack.dstIndex);
    if (!env.renderer.textureExists(output)) return false;
    for (int index : {gpu::Renderer::kSourceTexture, 1, 2})
        if (index != output) env.renderer.releaseTexture(index);
    env.renderer.releaseSpareTextures();
    // Passes still reading the released textures end first, so that their memory is free for
    // the read-back's buffer.
    env.renderer.finish();
    return true;
}

void releaseOutput(ZrFilterStack& stack, ZrEnv& env) {
    if (stack.deferredTail > 0) env.renderer.releaseTexture(static_cast<int>(stack.srcIndex));
    env.renderer.releaseTexture(static_cast<int>(stack.dstIndex));
    stack.deferredTail = 0;
    stack.renderState = ZrFilterStack::NeedsAll;
}

ZrOutputRows::ZrOutputRows(ZrEnv& env, int texture)
    : mEnv(env), mTexture(texture), mSize(env.renderer.textureExists(texture) ? env.renderer.textureSize(texture) : ZrSize{}) {
    if (mSize.width <= 0 || mSize.height <= 0) {
        mSize = {};
        return;
    }
    const int64_t rowBytes = static_cast<int64_t>(mSize.width) * 4;
    mBandRows = static_cast<int>(std::clamp<int64_t>(kBandBytes / rowBytes, 1, mSize.height));
}

const uint8_t* ZrOutputRows::rows(int firstRow, int count) {
    if (mSize.width == 0 || count <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(mSize.width) * 4 * static_cast<size_t>(count);
    // Grows only for a reader that asks for more than a band (HEIC does not: it fills its own
    // plane band by band).
    if (mBand.size() < bytes) mBand.resize(bytes);
    if (!mEnv.renderer.readPixelRows(mTexture, firstRow, count, mBand.data())) return nullptr;
    return mBand.data();
}

bool ZrOutputRows::readRows(int firstRow, int count, uint8_t* destination) {
    return mSize.width > 0 && count > 0 && mEnv.renderer.readPixelRows(mTexture, firstRow, count, destination);
}

ZrOutputRows outputRows(ZrFilterStack& stack, ZrEnv& env) {
    renderDeferredTail(stack, env);
    env.renderer.resetImageAspect();
    env.renderer.setClearColor(gpu::Renderer::kOpaqueBlack);
    return ZrOutputRows(env, static_cast<int>(stack.dstIndex));
}

}  // namespace zr
