#pragma once

// Waiting on GL fences, shared by the renderer and the layers. Call with the context current.

#include "gpu/GlLayer.h"

namespace gpu {

// Blocks until the fence has signalled (flushing first); nothing for a null fence.
void waitForFence(GlFence fence);

}  // namespace gpu
