/*
 * Passes frame requests from a mutex-guarded flag to a worker thread, which calls back through its
 * looper pointer to render on the serial queue.
 */
#include "engine/api/RenderLooper.h"

#include "engine/api/Engine.h"

RenderLooper::RenderLooper(zr::SerialQueue& queue, std::weak_ptr<Engine> engine)
    : mQueue(queue), mEngine(std::move(engine)) {}

RenderLooper::~RenderLooper() { stop(); }

void RenderLooper::start() {
    mThread.clearRequest();
    mThread.looper = this;
    mThread.start();
}

void RenderLooper::stop() {
    // The worker has to end before the pointer it calls through is cleared.
    mThread.stop();
    mThread.looper = nullptr;
}

void RenderLooper::requestRender() { mThread.request(); }

void RenderLooper::doRender() {
    mQueue.sync([engine = mEngine] {
        // The shared_ptr keeps the engine alive until this render returns.
        if (std::shared_ptr<Engine> alive = engine.lock()) alive->render();
    });
}

void RenderLooper::Thread::request() {
    std::lock_guard lock(dataMutex);
    needsRender = true;
    condWake.notify_one();
}

void RenderLooper::Thread::clearRequest() {
    std::lock_guard lock(dataMutex);
    needsRender = false;
}

bool RenderLooper::Thread::takeRequest() {
    // Takes no lock itself, so the caller must hold dataMutex.
    bool pending = needsRender;
    needsRender = false;
    return pending;
}

void RenderLooper::Thread::work() {
    if (RenderLooper* owner = looper.load()) owner->doRender();
}
