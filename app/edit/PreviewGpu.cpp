#include "app/edit/PreviewGpu.h"

#include <memory>
#include <utility>

#include "app/base/Bg.h"
#include "app/edit/Preview.h"
#include "engine/api/Engine.h"
#include "gpu/GlRenderer.h"
#include "gpu/RendererHolder.h"

namespace {

// The attached one, which holds the process's renderer (GUI thread only).
PreviewGpu* gHolder = nullptr;

}  // namespace

PreviewGpu::~PreviewGpu() {
    if (gHolder == this) gHolder = nullptr;
}

bool PreviewGpu::attach() {
    if (gHolder != nullptr && gHolder != this) {
        PreviewGpu* previous = gHolder;
        if (previous->mTakenOver)
            previous->mTakenOver();
        else
            previous->detach();
        // Whatever the callback did, the renderer is this one's to make now.
        if (gHolder == previous) previous->detach();
    }
    PreviewLayer* layer = mPreview.addGlLayer();
    gpu::Renderer* created = RendererHolder::createRenderer();
    auto* renderer = dynamic_cast<gpu::GlRenderer*>(created);
    if (renderer == nullptr) {
        mPreview.removeGlLayer();
        if (created != nullptr) RendererHolder::releaseRenderer();
        return false;
    }
    Bg::queue().sync([renderer, layer] { renderer->setLayer(layer); });
    mRenderer = renderer;
    mEngine.setRenderer(renderer);
    gHolder = this;
    return true;
}

std::optional<ZrImage> PreviewGpu::detachWithSnapshot() {
    // The preview stops showing the layer before the renderer lets go of it.
    std::unique_ptr<PreviewLayer> layer = mPreview.removeGlLayer();
    gpu::GlRenderer* renderer = std::exchange(mRenderer, nullptr);
    std::optional<ZrImage> snapshot = Bg::queue().sync([this, renderer]() -> std::optional<ZrImage> {
        if (renderer == nullptr) return std::nullopt;
        renderer->setLayer(nullptr);
        // Renders once more without a layer; the image is taken before the engine loses its
        // renderer.
        mEngine.render();
        std::optional<ZrImage> image = mEngine.getImageWithMaxDim(kSnapshotMaxDim);
        mEngine.setRenderer(nullptr);
        return image;
    });
    release(std::move(layer));
    return snapshot;
}

void PreviewGpu::detach() {
    std::unique_ptr<PreviewLayer> layer = mPreview.removeGlLayer();
    gpu::GlRenderer* renderer = std::exchange(mRenderer, nullptr);
    Bg::queue().sync([this, renderer] {
        if (renderer == nullptr) return;
        mEngine.finishRendering();
        renderer->setLayer(nullptr);
        mEngine.setRenderer(nullptr);
    });
    release(std::move(layer));
}

void PreviewGpu::release(std::unique_ptr<PreviewLayer> layer) {
    // Only the holder lets go of the process's renderer: another preview may be drawing with it.
    if (gHolder == this) {
        gHolder = nullptr;
        if (!RendererHolder::isReleased()) RendererHolder::releaseRenderer();
    }
    if (layer) Bg::queue().sync([&layer] { layer->releaseGl(); });
}
