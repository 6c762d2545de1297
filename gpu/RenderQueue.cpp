#include "gpu/RenderQueue.h"

#include "gpu/EglContext.h"
#include "gpu/GlRenderer.h"
#include "gpu/RendererHolder.h"

namespace zr {

SerialQueue& renderQueue() {
    // Never destroyed: renderers released during the process's exit still hand their teardown
    // to it.
    static SerialQueue* queue = new SerialQueue("background");
    return *queue;
}

}  // namespace zr

namespace gpu {

namespace {

// Touched only on the render queue.
struct HeadlessContext {
    bool attempted = false;
    std::unique_ptr<EglContext> context;
};

HeadlessContext& headless() {
    static HeadlessContext* state = new HeadlessContext;
    return *state;
}

}  // namespace

bool ensureHeadlessContext() {
    return zr::renderQueue().sync([] {
        HeadlessContext& state = headless();
        if (!state.attempted) {
            state.attempted = true;
            state.context = EglContext::create();
        }
        return state.context != nullptr;
    });
}

std::unique_ptr<Renderer> makeHeadlessRenderer() {
    if (!ensureHeadlessContext()) return nullptr;
    return std::make_unique<GlRenderer>(zr::renderQueue());
}

Renderer* installHeadlessRenderer() {
    RendererHolder::setFactory(makeHeadlessRenderer);
    return RendererHolder::createRenderer();
}

}  // namespace gpu
