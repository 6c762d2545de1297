#pragma once

// Reading the stack's output back into memory, scaled on the GPU so that snapshots and
// thumbnails move only the pixels they need. No filter runs but a last pass a one-shot render
// left for the read-back (ZrFilterStack::deferredTail), which a whole read renders whole first:
// the image is the output as last rendered. The caller holds the stack lock.

#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterStack.h"
#include "engine/render/ZrRowSource.h"

namespace zr {

// size itself when its longer side is at most maxSide or maxSide is 0 or negative; otherwise the
// longer side becomes maxSide and the shorter one shrinks in proportion, truncated.
ZrSize fittedSize(ZrSize size, int maxSide);

// The output (texture dstIndex) at its fitted size as a new 8-bit BGRA buffer; empty when
// nothing has been rendered into this renderer yet. At full size the output texture is read
// directly; smaller, through one synchronous blit into a temporary texture of the fitted size.
cv::Mat renderToMat(ZrFilterStack& stack, ZrEnv& env, int maxSide);

// The output at full size for a save that ends the edit, as renderToMat(stack, env, -1) gives
// it, with no more than the output and the new buffer in memory: the source and working
// textures go first, and the output texture after it is read. The next frame renders nothing
// until a new image is loaded.
cv::Mat takeOutput(ZrFilterStack& stack, ZrEnv& env);

// A texture at full size, read back a band of rows at a time into one reused buffer of about
// kBandBytes, so that a save's encoder reads the output without a whole copy of it in memory
// (a 48-megapixel output is 183 MiB, a band 4 MiB). Used on the render queue while the texture
// stays as it is; serves nothing when the texture does not exist.
class ZrOutputRows final : public ZrRowSource {
public:
    static constexpr int64_t kBandBytes = 4 << 20;

    ZrOutputRows(ZrEnv& env, int texture);
    ZrSize size() const override { return mSize; }
    int bandRows() const override { return mBandRows; }
    const uint8_t* rows(int firstRow, int count) override;
    bool readRows(int firstRow, int count, uint8_t* destination) override;
    bool servesAnyRows() const override { return true; }

private:
    ZrEnv& mEnv;
    int mTexture;
    ZrSize mSize;
    int mBandRows = 0;
    std::vector<uint8_t> mBand;
};

// The output (texture dstIndex) as renderToMat(stack, env, -1) would read it, but as rows for a
// streaming save. The caller holds the stack lock while it makes the source; reading the rows
// needs only the render queue, where the textures change.
ZrOutputRows outputRows(ZrFilterStack& stack, ZrEnv& env);

// takeOutput's first half, for a save that streams the output and then ends the edit: the
// source and the working texture that holds neither the output nor the input of the pass left
// for the read-back are released, with the spares, so that one image-sized texture is left.
// False when there is neither.
bool keepOnlyOutput(ZrFilterStack& stack, ZrEnv& env);
// And its second: that texture released too; the next frame renders nothing until a new image
// is loaded.
void releaseOutput(ZrFilterStack& stack, ZrEnv& env);

}  // namespace zr
