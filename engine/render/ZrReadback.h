#pragma once

// Reading the stack's output back into memory, scaled on the GPU so that snapshots and
// thumbnails move only the pixels they need. No filter runs: the image is the output as last
// rendered. The caller holds the stack lock.

#include <opencv2/core/mat.hpp>

#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterStack.h"

namespace zr {

// size itself when its longer side is at most maxSide or maxSide is 0 or negative; otherwise the
// longer side becomes maxSide and the shorter one shrinks in proportion, truncated.
ZrSize fittedSize(ZrSize size, int maxSide);

// The output (texture dstIndex) at its fitted size as a new 8-bit BGRA buffer; empty when
// nothing has been rendered into this renderer yet. At full size the output texture is read
// directly; smaller, through one synchronous blit into a temporary texture of the fitted size.
cv::Mat renderToMat(const ZrFilterStack& stack, ZrEnv& env, int maxSide);

// The output at full size for a save that ends the edit, as renderToMat(stack, env, -1) gives
// it, with no more than the output and the new buffer in memory: the source and working
// textures go first, and the output texture after it is read. The next frame renders nothing
// until a new image is loaded.
cv::Mat takeOutput(ZrFilterStack& stack, ZrEnv& env);

}  // namespace zr
