#pragma once

// A render queue of its own with a headless context and a renderer on it, beside the process's
// render queue (gpu/RenderQueue.h). A batch renders several files at once, one per queue: on
// llvmpipe one context's passes spread over its rasteriser threads well, but the uploads,
// read-backs, texture set-up and the waits between passes run on the queue's one thread, so a
// second queue fills the processors while the first waits. Its context is best on the other
// display (EglContext::Display), whose rasteriser is its own.
//
//   gpu::HeadlessQueue lane("render 2");
//   gpu::Renderer* renderer = lane.queue().sync([&] { return lane.renderer(); });
//   lane.queue().async([&] { engine.setRenderer(renderer); engine.render(); ... });
//
// Each queue compiles its own programs and keeps its own textures; results are the same as on
// the process's render queue, to the byte.

#include <memory>
#include <string>

#include "base/SerialQueue.h"
#include "gpu/EglContext.h"
#include "gpu/Renderer.h"

namespace gpu {

class HeadlessQueue {
public:
    HeadlessQueue(std::string label, EglContext::Display display);
    // Releases the renderer, then the context, on the queue; then the queue ends.
    ~HeadlessQueue();
    HeadlessQueue(const HeadlessQueue&) = delete;
    HeadlessQueue& operator=(const HeadlessQueue&) = delete;

    zr::SerialQueue& queue() { return mQueue; }
    // On the queue only. The renderer, made with the context the first time it is asked;
    // nullptr when no context can be made (the reason is logged once).
    Renderer* renderer();

private:
    zr::SerialQueue mQueue;
    EglContext::Display mDisplay;
    bool mAttempted = false;
    std::unique_ptr<EglContext> mContext;
    std::unique_ptr<Renderer> mRenderer;
};

}  // namespace gpu
