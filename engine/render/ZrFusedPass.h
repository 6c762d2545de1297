#pragma once

// Fused passes: a run of consecutive per-pixel filters (engine/filters/ZrPixelFilter.h)
// rendered as one pass of the program composed of their programs (gpu/FusedProgram.h), each
// filter setting its uniforms and texture in its own stage. On a software rasteriser every
// full-size pass costs about as much as the next whatever it computes, so a tone line, a
// vignette and a look cost one pass instead of three.

#include <cstddef>
#include <vector>

#include "engine/core/IZrFilter.h"
#include "engine/core/ZrEnv.h"

namespace zr {

// How many filters from `first` (up to but not including `end`) form one fused pass: 2 or
// more, or 0 when the filter at `first` does not start one. Each is a pixel filter whose
// arguments make it per-pixel, within Renderer::kMaxFusedStages, with a program that samples
// its own texture at most once.
size_t fusedRunLength(const std::vector<ZrFilterPtr>& filters, size_t first, size_t end);

// Renders filters [first, first + count) from src into dst (which has src's size) as one
// pass. False, with nothing rendered, when the composed program could not be built (the
// renderer has logged why, once); the caller then renders them one by one.
bool renderFusedPass(ZrEnv& env, const std::vector<ZrFilterPtr>& filters, size_t first, size_t count, int src,
                     int dst);

// The state of that pass, for a caller that renders it more than once (band by band): with
// count 1, a pixel filter's own program. Every stage's texture is made and kept until
// endPixelPass. False, with nothing kept, when the filters are not pixel filters or the
// program could not be built.
bool beginPixelPass(ZrEnv& env, const std::vector<ZrFilterPtr>& filters, size_t first, size_t count, int src);
void endPixelPass(ZrEnv& env, const std::vector<ZrFilterPtr>& filters, size_t first, size_t count);

}  // namespace zr
