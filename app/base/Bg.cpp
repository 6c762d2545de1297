/*
 * Hands out the render queue itself, so both names share one queue.
 */
#include "app/base/Bg.h"

#include "gpu/RenderQueue.h"

namespace Bg {

zr::SerialQueue& queue() { return zr::renderQueue(); }

}  // namespace Bg
