#pragma once

#include <functional>
#include <memory>

#include "gpu/Renderer.h"

// Holds the process's one current renderer. The factory decides what kind of renderer
// createRenderer makes (the OpenGL renderer on the render queue's context, or a test backend).
class RendererHolder {
public:
    using Factory = std::function<std::unique_ptr<gpu::Renderer>()>;

    // The current renderer, or nullptr. Valid until the next createRenderer or releaseRenderer.
    static gpu::Renderer* getRenderer();
    // Releases the previous renderer, makes a new one with the factory and resets its quad.
    // Returns nullptr (and holds none) when the factory cannot make one.
    static gpu::Renderer* createRenderer();
    static bool isReleased();
    static void releaseRenderer();
    // Installs a renderer made elsewhere (releasing the previous one) and resets its quad.
    static gpu::Renderer* adoptRenderer(std::unique_ptr<gpu::Renderer> renderer);

    static void setFactory(Factory factory);
};
