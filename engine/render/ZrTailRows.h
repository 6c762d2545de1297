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
    static constexpr int64_t kBandBytes = 4 << 20;

    // Serves nothing (0 x 0) when the stack has no deferred pass, or its program cannot be
    // built; the caller then renders the pass whole (renderDeferredTail).
    ZrTailRows(ZrFilterStack& stack, ZrEnv& env);
    ~ZrTailRows() override;
    ZrTailRows(const ZrTailRows&) = delete;
    ZrTailRows& operator=(const ZrTailRows&) = delete;

    ZrSize size() const override { return mSize; }
    int bandRows() const override { return mBandRows; }
    const uint8_t* rows(int firstRow, int count) override;

private:
    // The band texture's first row for a band that starts at firstRow: it always lies wholly
    // inside the output, so the last band starts higher and its first rows are not read.
    int bandStart(int firstRow) const;
    // Rows firstRow .. firstRow + count - 1, count at most a band, into destination; then the
    // band below them is begun.
    bool readBand(int firstRow, int count, uint8_t* destination);

    ZrFilterStack& mStack;
    ZrEnv& mEnv;
    size_t mFirst = 0;
    size_t mCount = 0;
    bool mPassBegun = false;
    int mBandTexture = -1;
    ZrSize mSize;
    int mBandRows = 0;
    // The band texture's first row as last rendered, or -1 before the first band.
    int mRenderedStart = -1;
    std::vector<uint8_t> mRows;
};

}  // namespace zr
