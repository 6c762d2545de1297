#pragma once

// Bringing the stack's output up to date. Filters render through the two working textures:
// a full render runs every filter from texture 0, a top-only render runs the top filter from
// srcIndex into dstIndex, and an empty stack copies the source image into texture 1. The caller
// holds the stack lock.

#include "engine/core/IZrFilter.h"
#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterStack.h"

namespace zr {

// A full render, or the top filter alone when only it is stale. Runs of per-pixel filters
// below the top render as one fused pass each (engine/render/ZrFusedPass.h); the top renders
// alone, so srcIndex holds its input for the next change of its arguments.
void renderAll(ZrFilterStack& stack, ZrEnv& env);
// renderAll for a one-shot apply whose output is read back next and nothing else: the source
// texture is released as soon as the bottom filter has read it, so that the rest of the stack
// holds two image-sized textures instead of three (its storage goes to the next working texture),
// and the top joins a fused pass too; srcIndex then need not hold the top's input. With
// LeftForReadback, a last pass that works pixel by pixel (one fused run, or one pixel filter) is
// not rendered: it is left to the read-back (stack.deferredTail, engine/render/ZrTailRows.h),
// which renders it a band at a time for a streamed save, so that the output never exists whole;
// the source then stays when that pass reads it.
enum class ZrLastPass { Rendered, LeftForReadback };
void renderAllOnce(ZrFilterStack& stack, ZrEnv& env, ZrLastPass lastPass = ZrLastPass::Rendered);
// The pass renderAllOnce left, rendered whole into dstIndex, for a reader that wants the whole
// output; nothing when none was left.
void renderDeferredTail(ZrFilterStack& stack, ZrEnv& env);
void renderTop(ZrFilterStack& stack, ZrEnv& env);
void renderEmpty(ZrFilterStack& stack, ZrEnv& env);
// Gives texture dst the size of the filter's output for src, re-creating it only when the size
// differs, and records that size as the stack's last output size. True when it was re-created.
bool prepareOutput(ZrFilterStack& stack, ZrEnv& env, IZrFilter& filter, int src, int dst);

}  // namespace zr
