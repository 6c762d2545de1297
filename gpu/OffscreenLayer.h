#pragma once

// OffscreenLayer: a GlLayer without a window, of a fixed drawable size. It keeps the last
// presented frame and reads it back upright, so tests and tools see what the screen would show.
//
//   gpu::OffscreenLayer layer(zr::renderQueue(), {320, 240});
//   renderer.setLayer(&layer);            // on the render queue
//   ... render a frame ...
//   cv::Mat shown = layer.lastFrame();    // 8-bit BGRA, row 0 at the top
//
// Construction, destruction, lastFrame, presentedFrames and setDrawablesAvailable may be called
// from any thread: the GL work runs on the given queue (the one whose thread has the renderer's
// context current).

#include <array>
#include <atomic>
#include <optional>

#include <opencv2/core/mat.hpp>

#include "gpu/GlLayer.h"
#include "base/SerialQueue.h"

namespace gpu {

class OffscreenLayer final : public GlLayer {
public:
    static constexpr int kDrawableCount = 3;

    OffscreenLayer(zr::SerialQueue& queue, ZrSize size);
    ~OffscreenLayer() override;
    OffscreenLayer(const OffscreenLayer&) = delete;
    OffscreenLayer& operator=(const OffscreenLayer&) = delete;

    ZrSize drawableSize() const override { return mSize; }
    std::optional<GlDrawable> nextDrawable() override;
    void present(const GlDrawable& drawable, GlFence fence) override;

    // While false, nextDrawable has none to give (a busy screen).
    void setDrawablesAvailable(bool available) { mAvailable = available; }
    int presentedFrames() const { return mPresentedFrames; }
    // The last presented frame as upright 8-bit BGRA; empty before the first one.
    cv::Mat lastFrame();

private:
    zr::SerialQueue& mQueue;
    ZrSize mSize;
    std::array<unsigned int, kDrawableCount> mTextures{};
    int mNext = 0;
    int mLastPresented = -1;
    GlFence mLastFence = nullptr;
    std::atomic<int> mPresentedFrames = 0;
    std::atomic<bool> mAvailable = true;
};

}  // namespace gpu
