/*
 * Guards one renderer and its factory with a single mutex. createRenderer releases the old
 * renderer, runs the factory and passes the result to adoptRenderer, which resets the quad before
 * storing it, so getRenderer cannot return one that is half set up.
 */
#include "gpu/RendererHolder.h"

#include <mutex>

namespace {

struct HolderState {
    std::mutex mutex;
    std::unique_ptr<gpu::Renderer> renderer;
    RendererHolder::Factory factory;
};

HolderState& state() {
    static HolderState holder;
    return holder;
}

}  // namespace

gpu::Renderer* RendererHolder::getRenderer() {
    std::lock_guard lock(state().mutex);
    return state().renderer.get();
}

gpu::Renderer* RendererHolder::createRenderer() {
    releaseRenderer();
    Factory factory;
    {
        std::lock_guard lock(state().mutex);
        // Copied so that the factory runs without the lock: it may wait on the render queue, and a
        // task there calling getRenderer would otherwise deadlock.
        factory = state().factory;
    }
    if (!factory) return nullptr;
    return adoptRenderer(factory());
}

bool RendererHolder::isReleased() { return getRenderer() == nullptr; }

void RendererHolder::releaseRenderer() {
    std::unique_ptr<gpu::Renderer> released;
    {
        std::lock_guard lock(state().mutex);
        released = std::move(state().renderer);
    }
    // Destroyed outside the lock: a GPU backend may hand its teardown to the render queue.
}

gpu::Renderer* RendererHolder::adoptRenderer(std::unique_ptr<gpu::Renderer> renderer) {
    releaseRenderer();
    if (!renderer) return nullptr;
    renderer->resetImageAspect();
    std::lock_guard lock(state().mutex);
    state().renderer = std::move(renderer);
    return state().renderer.get();
}

void RendererHolder::setFactory(Factory factory) {
    std::lock_guard lock(state().mutex);
    state().factory = std::move(factory);
}
