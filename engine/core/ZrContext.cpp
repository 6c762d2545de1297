/*
 * Swaps and hands out one image under a mutex; the copies share its pixels by reference count.
 */
#include "engine/core/ZrContext.h"

namespace ZrEngine {

void Context::setLookPreviewSource(cv::Mat square) {
    cv::Mat previous;
    {
        std::lock_guard lock(mLookPreviewMutex);
        // This extra reference keeps the assignment below from freeing the old pixels under the
        // lock.
        previous = mLookPreviewSource;
        mLookPreviewSource = std::move(square);
    }
}

cv::Mat Context::lookPreviewSource() const {
    std::lock_guard lock(mLookPreviewMutex);
    return mLookPreviewSource;
}

}  // namespace ZrEngine
