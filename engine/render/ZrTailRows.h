#pragma once

// The output of a one-shot render whose last pass was left undone (ZrFilterStack::deferredTail,
// renderAllOnce): that pass renders a band of rows at a time into one small texture, and each
// band is read back as the encoder asks for it, so that neither a whole output texture nor a
// whole output buffer exists. At 48 megapixels the output is 183 MiB; a band is 4 MiB on the
// GPU and 4 MiB in memory. Each row comes out as the whole pass gives it. Once a band is read,
// the one after it is rendered at once, so that the rasteriser works on it while the caller
// encodes the band it was given: a reader that goes down the image waits only for whichever of
// the two is slower.
//
// Render queue, with the stack lock held from construction to destruction: the pass's program,
// bindings and uniforms are set once and must stay as they are between the bands, so nothing
// else may draw meanwhile. The stack's textures are left as they are.

#include <cstdint>
#include <vector>

#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterStack.h"
#include "engine/render/ZrRowSource.h"

namespace zr {

class ZrTailRows final : public ZrRowSource {
public:
    // A band is whole tiles of the rasteriser's 64 rows when the image takes more than one, so
    // that no tile is drawn twice for two bands; an image that fits one band is drawn whole.
    static constexpr int64_t kBandBytes = 4 << 20;
    static constexpr int kTileRows = 64;

    // Serves nothing (0 x 0) when the stack has no deferred pass, or its program cannot be
    // built; the caller then renders the pass whole (renderDeferredTail).
    ZrTailRows(ZrFilterStack& stack, ZrEnv& env);
    ~ZrTailRows() override;
    ZrTailRows(const ZrTailRows&) = delete;
    ZrTailRows& operator=(const ZrTailRows&) = delete;

    ZrSize size() const override { return mSize; }
    int bandRows() const override { return mBandRows; }
    const uint8_t* rows(int firstRow, int count) override;
    bool readRows(int firstRow, int count, uint8_t* destination) override;
    bool servesAnyRows() const override { return true; }

private:
    // Band k holds rows k * bandRows and on, however they are asked for, so that a row comes out
    // the same from any reader. Its texture's first row: the last band's starts higher, so that
    // its texture lies wholly inside the output, and its first rows are not read.
    int bandOf(int row) const;
    int bandStart(int band) const;
    // Rows firstRow .. firstRow + count - 1, all in one band, into destination; then the band
    // below them is begun.
    bool readBand(int firstRow, int count, uint8_t* destination);

    ZrFilterStack& mStack;
    ZrEnv& mEnv;
    size_t mFirst = 0;
    size_t mCount = 0;
    bool mPassBegun = false;
    int mBandTexture = -1;
    ZrSize mSize;
    int mBandRows = 0;
    // The band the texture holds, or -1 before the first.
    int mRenderedBand = -1;
    std::vector<uint8_t> mRows;
};

}  // namespace zr
