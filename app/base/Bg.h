#pragma once

#include "base/SerialQueue.h"

// The shared serial queue "background": every frame, load, save and snapshot runs on it, one at
// a time, and its thread has the render context current.
namespace Bg {

zr::SerialQueue& queue();

}  // namespace Bg
