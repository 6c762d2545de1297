#include "engine/render/ZrTailRows.h"

#include <algorithm>

#include "engine/render/ZrFusedPass.h"
#include "gpu/Renderer.h"

namespace zr {

ZrTailRows::ZrTailRows(ZrFilterStack& stack, ZrEnv& env) : mStack(stack), mEnv(env) {
    const size_t tail = stack.deferredTail;
    const int input = static_cast<int>(stack.srcIndex);
    if (tail == 0 || tail > stack.filters.size() || !env.renderer.textureExists(input)) return;
    const ZrSize whole = env.renderer.textureSize(input);
    if (whole.width <= 0 || whole.height <= 0) return;
    mFirst = stack.filters.size() - tail;
    mCount = tail;
    const int64_t rowBytes = static_cast<int64_t>(whole.width) * 4;
    const int bandRows = static_cast<int>(std::clamp<int64_t>(kBandBytes / rowBytes, 1, whole.height));
    mBandTexture = env.renderer.newTexture({whole.width, bandRows}, true);
    if (mBandTexture < 0) return;
    env.renderer.resetImageAspect();
    mPassBegun = beginPixelPass(env, stack.filters, mFirst, mCount, input);
    if (!mPassBegun) return;
    mSize = whole;
    mBandRows = bandRows;
}

ZrTailRows::~ZrTailRows() {
    if (mPassBegun) endPixelPass(mEnv, mStack.filters, mFirst, mCount);
    if (mBandTexture >= 0) mEnv.renderer.releaseTexture(mBandTexture);
}

int ZrTailRows::bandStart(int firstRow) const { return std::min(firstRow, mSize.height - mBandRows); }

bool ZrTailRows::readBand(int firstRow, int count, uint8_t* destination) {
    const bool rendered = mRenderedStart >= 0 && firstRow >= mRenderedStart && firstRow + count <= mRenderedStart + mBandRows;
    if (!rendered) {
        if (!mEnv.renderer.renderBandToTexture(mBandTexture, bandStart(firstRow), mSize)) return false;
        mRenderedStart = bandStart(firstRow);
    }
    if (!mEnv.renderer.readPixelRows(mBandTexture, firstRow - mRenderedStart, count, destination)) return false;
    const int next = firstRow + count;
    if (next < mSize.height && next >= mRenderedStart + mBandRows) {
        if (!mEnv.renderer.renderBandToTexture(mBandTexture, bandStart(next), mSize)) return false;
        mRenderedStart = bandStart(next);
        mEnv.renderer.flush();
    }
    return true;
}

const uint8_t* ZrTailRows::rows(int firstRow, int count) {
    if (mSize.width == 0 || firstRow < 0 || count <= 0 || count > mSize.height - firstRow) return nullptr;
    const size_t rowBytes = static_cast<size_t>(mSize.width) * 4;
    // Grows only for a reader that asks for more than a band.
    if (mRows.size() < rowBytes * static_cast<size_t>(count)) mRows.resize(rowBytes * static_cast<size_t>(count));
    for (int done = 0; done < count;) {
        const int band = std::min(mBandRows, count - done);
        if (!readBand(firstRow + done, band, mRows.data() + rowBytes * static_cast<size_t>(done))) return nullptr;
        done += band;
    }
    return mRows.data();
}

}  // namespace zr
