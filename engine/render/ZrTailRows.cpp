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
    int64_t bandRows = std::clamp<int64_t>(kBandBytes / rowBytes, 1, whole.height);
    if (bandRows < whole.height && bandRows > kTileRows) bandRows -= bandRows % kTileRows;
    mBandTexture = env.renderer.newTexture({whole.width, static_cast<int>(bandRows)}, true);
    if (mBandTexture < 0) return;
    env.renderer.resetImageAspect();
    mPassBegun = beginPixelPass(env, stack.filters, mFirst, mCount, input);
    if (!mPassBegun) return;
    mSize = whole;
    mBandRows = static_cast<int>(bandRows);
}

ZrTailRows::~ZrTailRows() {
    if (mPassBegun) endPixelPass(mEnv, mStack.filters, mFirst, mCount);
    if (mBandTexture >= 0) mEnv.renderer.releaseTexture(mBandTexture);
}

int ZrTailRows::bandOf(int row) const { return row / mBandRows; }

int ZrTailRows::bandStart(int band) const { return std::min(band * mBandRows, mSize.height - mBandRows); }

bool ZrTailRows::readBand(int firstRow, int count, uint8_t* destination) {
    const int band = bandOf(firstRow);
    if (band != mRenderedBand) {
        if (!mEnv.renderer.renderBandToTexture(mBandTexture, bandStart(band), mSize)) return false;
        mRenderedBand = band;
    }
    if (!mEnv.renderer.readPixelRows(mBandTexture, firstRow - bandStart(band), count, destination)) return false;
    const int next = firstRow + count;
    if (next < mSize.height && bandOf(next) != band) {
        if (!mEnv.renderer.renderBandToTexture(mBandTexture, bandStart(bandOf(next)), mSize)) return false;
        mRenderedBand = bandOf(next);
        mEnv.renderer.flush();
    }
    return true;
}

const uint8_t* ZrTailRows::rows(int firstRow, int count) {
    if (mSize.width == 0 || firstRow < 0 || count <= 0 || count > mSize.height - firstRow) return nullptr;
    const size_t rowBytes = static_cast<size_t>(mSize.width) * 4;
    // Grows only for a reader that asks for more than a band.
    if (mRows.size() < rowBytes * static_cast<size_t>(count)) mRows.resize(rowBytes * static_cast<size_t>(count));
    return readRows(firstRow, count, mRows.data()) ? mRows.data() : nullptr;
}

bool ZrTailRows::readRows(int firstRow, int count, uint8_t* destination) {
    if (mSize.width == 0 || firstRow < 0 || count <= 0 || count > mSize.height - firstRow) return false;
    const size_t rowBytes = static_cast<size_t>(mSize.width) * 4;
    for (int done = 0; done < count;) {
        // Each piece lies within one band.
        const int row = firstRow + done;
        const int piece = std::min(count - done, (bandOf(row) + 1) * mBandRows - row);
        if (!readBand(firstRow + done, piece, destination + rowBytes * static_cast<size_t>(done))) return false;
        done += piece;
    }
    return true;
}

}  // namespace zr
