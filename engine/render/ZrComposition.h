#pragma once

// The screen passes of a frame, drawn between beginScreenRender and endScreenRender with the
// stack's output (texture dstIndex) fitted into the drawable:
// - plain: the output zoomed and panned on the background colour (one pass);
// - split: the plain view, then the unedited source image over part of it (two passes);
// - rotation: the output turned by the view's angle and enlarged so that what a rotation keeps
//   fills the fitted area, then the mask colour over what it loses (two passes).
// The caller holds the stack lock.

#include "engine/core/ZrControl.h"
#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterStack.h"

namespace zr {

void composePlain(const ZrFilterStack& stack, ZrEnv& env, ZrSize drawable, const ZrViewSettings& view);
void composeSplit(const ZrFilterStack& stack, ZrEnv& env, ZrSize drawable, const ZrViewSettings& view);
void composeRotation(const ZrFilterStack& stack, ZrEnv& env, ZrSize drawable,
                     const ZrViewSettings& view);

}  // namespace zr
