/*
 * Creates the context and renderer on first request and destroys both on the queue, renderer
 * first, while its context still exists.
 */
#include "gpu/HeadlessQueue.h"

#include <string>

#include "gpu/GlRenderer.h"

namespace gpu {

HeadlessQueue::HeadlessQueue(std::string label, EglContext::Display display)
    : mQueue(std::move(label)), mDisplay(display) {}

HeadlessQueue::~HeadlessQueue() {
    mQueue.sync([this] {
        mRenderer.reset();
        mContext.reset();
    });
}

Renderer* HeadlessQueue::renderer() {
    if (!mAttempted) {
        // Set before the attempt, so a failure is not retried.
        mAttempted = true;
        mContext = EglContext::create(mDisplay);
        if (mContext) {
            mRenderer = std::make_unique<GlRenderer>(mQueue);
            mRenderer->resetImageAspect();
        }
    }
    return mRenderer.get();
}

}  // namespace gpu
