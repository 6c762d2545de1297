#include "engine/core/ZrEditState.h"

#include <utility>

namespace ZrEngine {

void EditState::setLookPreviewSource(cv::Mat square) {
    auto next = std::make_shared<const cv::Mat>(std::move(square));
    std::shared_ptr<const cv::Mat> previous;
    {
        std::lock_guard lock(mLookPreviewMutex);
        previous = std::exchange(mLookPreviewSource, std::move(next));
    }
    // A reader still holding the previous source frees it when it is done; otherwise it goes
    // here, outside the lock.
}

std::shared_ptr<const cv::Mat> EditState::lookPreviewSource() const {
    std::lock_guard lock(mLookPreviewMutex);
    return mLookPreviewSource;
}

}  // namespace ZrEngine
