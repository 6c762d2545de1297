#pragma once

#include "engine/core/ZrLockable.h"
#include "gpu/ZrRenderer.h"

// What every filter's render receives: the renderer adapter and the loaded image's mean
// luminance in 0..1. Its mutex is not used.
class ZrEnv : public ZrLockable {
public:
    ZrRenderer renderer;
    float meanLuminance = 0.5f;
};
