#pragma once

#include "engine/core/ZrEditState.h"

namespace zr {

// One frame: uploads a newly loaded image into texture 0, applies the pending argument change
// to the top filter, renders what is stale in the stack and composes the output on the layer in
// the view mode of the moment. The stack is brought up to date even when there is no layer or
// no drawable; only the screen frame is skipped then. Runs on the render queue, with env made
// on the state's renderer.
void renderFrame(ZrEngine::EditState& context, ZrEnv& env);
// The frame of a one-shot apply whose output is read back next and nothing else: the upload
// and the pending change as in renderFrame, then renderAllOnce, which releases the source once
// read and leaves a last per-pixel pass to the read-back, and no screen frame. Frames render
// nothing afterwards until a new image is loaded.
void renderFrameOnce(ZrEngine::EditState& context, ZrEnv& env);

// The frame's second step with the change it took from the holder: applied to the top filter
// unless a push or pop discarded since the take (then it was made for another top and is
// dropped). The caller holds the stack lock. True when applied; the change is consumed either way.
bool applyTakenChange(ZrFilterStack& stack, const ZrEngine::ArgsHolder& holder, ZrEngine::TakenArgs& change);

}  // namespace zr
