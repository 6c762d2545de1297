#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <opencv2/core/mat.hpp>

#include "engine/core/ZrArgsHolder.h"
#include "engine/core/ZrControl.h"
#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterStack.h"

namespace ZrEngine {

// What frames, read-backs and look thumbnails work on: the view settings, the pending argument
// change and the stack, each with its own lock; pendingImage, meanLuminance and imageAspect are
// written only on the render queue, where frames run too. The renderer is the one the engine was
// given (none until then); it is changed only while no frame runs.
class EditState {
public:
    Control control;
    ArgsHolder args;
    // The decoded, oriented image (8-bit BGRA, continuous) that the next frame uploads.
    cv::Mat pendingImage;
    std::atomic<gpu::Renderer*> renderer{nullptr};
    float meanLuminance = 0.5f;
    ZrFilterStack stack;
    float imageAspect = 1.0f;

    // The square source of the look thumbnails. Thumbnail threads may still read the previous
    // one while it is replaced: each reader takes its own reference and the replacement only
    // swaps the reference, never the pixels a reader holds. Null before the first refresh.
    void setLookPreviewSource(cv::Mat square);
    std::shared_ptr<const cv::Mat> lookPreviewSource() const;

private:
    mutable std::mutex mLookPreviewMutex;
    std::shared_ptr<const cv::Mat> mLookPreviewSource;
};

}  // namespace ZrEngine
