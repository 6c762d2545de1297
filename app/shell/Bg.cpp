/*
 * Forwards to the render queue, so Bg tasks and rendering share one order.
 */
#include "app/shell/Bg.h"

#include "gpu/RenderQueue.h"

namespace Bg {

zr::SerialQueue& queue() { return zr::renderQueue(); }

}  // namespace Bg
