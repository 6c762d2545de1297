#pragma once

// The GPU side of a screen with a live preview: the preview's GL layer, the process's renderer
// drawing into it, and the engine drawing with that renderer. A screen attaches it when it comes
// to the foreground and detaches it when it goes to the background or away; the render loop is
// stopped by then.
//
// The process has one renderer, so one preview draws at a time: one that attaches while another
// is attached takes the renderer over, and the other is told first (onTakenOver), so that its
// screen stops its render loop and detaches, as when it goes to the background.

#include <functional>
#include <memory>
#include <optional>

#include "base/ZrImage.h"

class Engine;
class Preview;
class PreviewLayer;

namespace gpu {
class GlRenderer;
}

class PreviewGpu {
public:
    // The paused snapshot's longer side at most.
    static constexpr int kSnapshotMaxDim = 1080;

    PreviewGpu(Preview& preview, Engine& engine) : mPreview(preview), mEngine(engine) {}
    ~PreviewGpu();
    PreviewGpu(const PreviewGpu&) = delete;
    PreviewGpu& operator=(const PreviewGpu&) = delete;

    // Runs when another preview takes the renderer; it must detach this one. Without it the
    // renderer is let go of with a plain detach().
    void setOnTakenOver(std::function<void()> takenOver) { mTakenOver = std::move(takenOver); }

    bool attached() const { return mRenderer != nullptr; }
    // Adds the layer, makes the renderer on it and gives it to the engine. False, leaving
    // nothing behind, when no GL renderer can be made.
    bool attach();
    // A last frame read back at most kSnapshotMaxDim pixels long, then everything released.
    // None when nothing was attached.
    std::optional<ZrImage> detachWithSnapshot();
    // Waits for what the render queue still runs (a load or a save), then releases everything.
    void detach();

private:
    // The renderer and the layer's GL objects, once the engine has let go of the renderer.
    void release(std::unique_ptr<PreviewLayer> layer);

    Preview& mPreview;
    Engine& mEngine;
    gpu::GlRenderer* mRenderer = nullptr;
    std::function<void()> mTakenOver;
};
