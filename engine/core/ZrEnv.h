#pragma once

#include "base/ZrLockable.h"
#include "gpu/Renderer.h"

// What every filter's render receives: the renderer it draws with and the loaded image's mean
// luminance in 0..1. Made where a frame or an engine operation starts, once a renderer is known
// to exist, and valid for that one operation. Its mutex is not used.
class ZrEnv : public ZrLockable {
public:
    explicit ZrEnv(gpu::Renderer& renderer, float meanLuminance = 0.5f)
        : renderer(renderer), meanLuminance(meanLuminance) {}

    gpu::Renderer& renderer;
    float meanLuminance;
};
