#pragma once

// PreviewLayer: the preview widget's GPU layer. The renderer draws into it on the render queue;
// the widget shows the newest presented frame on the GUI thread. The two never wait for each
// other on the processor: each side only takes a short lock to hand a drawable over, and the
// GPU-side order comes from fences.
//
// Drawables cycle through three states. The render queue takes a free one (nextDrawable),
// draws and presents it with its fence; a newer present replaces a frame the widget has not
// shown yet. The widget's paint takes the newest presented one, waits on its fence on the GPU
// (glWaitSync), draws it, and fences its own reading, which the render queue waits on (again on
// the GPU) before it draws into that texture again. One drawable is therefore always on show,
// at most one waits to be shown, and the third is free: the render queue always has somewhere
// to draw.
//
// Threads: setDrawableSize, setPaintRequest and paint on the GUI thread (paint with the widget's
// context current); the GlLayer calls and releaseGl on the render queue.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QColor>

#include "engine/io/ZrColorProfile.h"
#include "gpu/GlLayer.h"

class PreviewLayer final : public gpu::GlLayer {
public:
    static constexpr int kDrawableCount = 3;
    using Clock = std::chrono::steady_clock;

    // When a frame was drawn and shown.
    struct FrameInfo {
        uint64_t sequence = 0;  // 1 for the first presented frame
        Clock::time_point taken;  // the renderer took its drawable
        Clock::time_point presented;
        Clock::time_point shown;  // the widget issued its drawing (the GPU may still be at it)
    };

    // Draws a drawable into the widget's framebuffer with the GUI context's own GL objects.
    class Painter {
    public:
        Painter() = default;
        Painter(const Painter&) = delete;
        Painter& operator=(const Painter&) = delete;

        // The texture turned by quarters clockwise (-1, 0 or 1) on the next draws; its sides are
        // then the target's swapped.
        void setQuarterTurns(int turns) { mQuarterTurns = turns; }
        // The conversion of the drawn colours to the display's on the next draws, sampled from a
        // 3D texture in the same pass; none draws them as they are.
        void setColorLut(std::shared_ptr<const ZrColorLut> lut) { mLut = std::move(lut); }
        const std::shared_ptr<const ZrColorLut>& colorLut() const { return mLut; }
        // With the GUI context current: draws the texture over the whole target.
        bool draw(unsigned int texture, unsigned int framebuffer, int width, int height);
        // With the GUI context current: deletes the program and vertex array.
        void release();
        static void clear(unsigned int framebuffer, const QColor& colour);

    private:
        bool build();
        // Uploads the table when it changed; with the GUI context current.
        void uploadLut();

        unsigned int mProgram = 0;
        std::shared_ptr<const ZrColorLut> mLut;
        const ZrColorLut* mUploadedLut = nullptr;
        unsigned int mLutTexture = 0;
        int mConvertLocation = -1;
        int mLutScaleLocation = -1;
        int mLutOffsetLocation = -1;
        unsigned int mVertexArray = 0;
        int mQuarterTurnsLocation = -1;
        int mQuarterTurns = 0;
        bool mFailed = false;
    };

    PreviewLayer() = default;
    // releaseGl must have run on the render queue when any drawable was made.
    ~PreviewLayer() override = default;
    PreviewLayer(const PreviewLayer&) = delete;
    PreviewLayer& operator=(const PreviewLayer&) = delete;

    void setDrawableSize(ZrSize size);
    // Called on the render queue after every present; it must only post to the GUI thread.
    void setPaintRequest(std::function<void()> request);

    ZrSize drawableSize() const override;
    std::optional<gpu::GlDrawable> nextDrawable() override;
    void present(const gpu::GlDrawable& drawable, gpu::GlFence fence) override;
    // Deletes every texture and fence; with the renderer's context current.
    void releaseGl();

    // Draws the newest presented frame, or the one on show when there is none newer. False when
    // nothing was ever presented. newFrame tells whether the frame had not been shown before.
    bool paint(Painter& painter, unsigned int framebuffer, int width, int height, FrameInfo* shown,
               bool* newFrame);

    uint64_t presentedFrames() const;

private:
    enum class State { free, drawing, presented, shown };
    struct Drawable {
        unsigned int texture = 0;
        ZrSize size;
        State state = State::free;
        gpu::GlFence drawn = nullptr;  // the renderer's frame is complete
        gpu::GlFence read = nullptr;   // the widget's last reading is complete
        FrameInfo frame;
    };

    mutable std::mutex mMutex;
    std::array<Drawable, kDrawableCount> mDrawables;
    ZrSize mSize;
    std::function<void()> mPaintRequest;
    uint64_t mPresented = 0;
};
