#pragma once

// A renderer backend that draws nothing and records what the engine asks of it: every texture
// created, uploaded, read or released, every program selected, and every pass with a snapshot
// of the state it would draw with. Texture slots keep their sizes, so outputSize, temporary
// textures and the pipeline's bookkeeping behave as on a GPU.

#include <optional>
#include <string>
#include <vector>

#include "gpu/Renderer.h"

namespace test {

enum class EventKind {
    CreateTexture,
    ReleaseTexture,
    UploadTexture,
    ReadTexture,
    SelectProgram,
    TexturePass,
    CopyTexture,
    BeginScreen,
    ScreenPass,
    EndScreen,
    Finish,
};

struct PassRecord {
    int target = -1;  // texture index; -1 for a screen pass
    bool sync = false;
    std::string pipeline;  // "program:vertex:blending"
    std::string program;
    std::string vertexShader;
    bool blending = false;
    std::map<int, int> textures;  // fragment slot -> texture index
    gpu::UniformBlock uniforms;
    // The named slots the pass set (gpu/UniformSlots.inc), in order.
    std::vector<std::string> uniformsSet;
    uint32_t clearColor = 0;
    gpu::VertexData vertexData{};
};

struct Event {
    explicit Event(EventKind kind, int index = -1) : kind(kind), index(index) {}

    EventKind kind;
    int index = -1;               // texture index where it applies
    gpu::TextureDesc texture;     // for CreateTexture
    bool withPixels = false;      // for CreateTexture: made with its first contents
    std::string pipeline;         // for SelectProgram
    int passCount = 0;            // for EndScreen
    int copySource = -1;          // for CopyTexture (index is the destination): the source
    int copyX = 0;                // and the region's origin in it
    int copyY = 0;
    gpu::CopyMirror copyMirror;
    std::optional<PassRecord> pass;
};

class RecordingRenderer : public gpu::Renderer {
public:
    // The layer: none by default. A drawable size of height 0 makes drawableSize log.
    void setLayer(std::optional<ZrSize> drawableSize) { mLayer = drawableSize; }
    void setDrawableAvailable(bool available) { mDrawableAvailable = available; }

    bool hasLayer() const override { return mLayer.has_value(); }
    ZrSize layerSize() const override { return mLayer.value_or(ZrSize{}); }
    void finish() override { mEvents.emplace_back(EventKind::Finish); }

    const std::vector<Event>& events() const { return mEvents; }
    void clearEvents() { mEvents.clear(); }

    // All passes (texture and screen) in order.
    std::vector<PassRecord> passes() const;
    std::vector<PassRecord> texturePasses() const;
    std::vector<PassRecord> screenPasses() const;
    // Program names of the passes in order, e.g. {"null", "gblur", "gblur", "null", "usm"}.
    std::vector<std::string> passPrograms() const;
    int count(EventKind kind) const;

    // What the last upload, or creation with pixels, wrote into a slot (bytes in the slot's layout).
    const std::vector<uint8_t>* uploadedData(int index) const;

protected:
    void gpuCreateTexture(int index, const gpu::TextureDesc& desc, const void* pixels) override;
    void gpuReleaseTexture(int index) override;
    void gpuUploadTexture(int index, const gpu::TextureDesc& desc, const void* bytes) override;
    // Recorded as an upload; uploadedData then holds the rows written so far, zero elsewhere.
    void gpuUploadRows(int index, const gpu::TextureDesc& desc, int firstRow, int rows, const void* bytes) override;
    bool gpuReadTexture(int index, const gpu::TextureDesc& desc, int firstRow, int rows, void* destination) override;
    void gpuSelectProgram(const std::string& key, const Program& program) override;
    void gpuTexturePass(int index, bool sync) override;
    void gpuCopyTexture(int src, int x, int y, ZrSize size, int dst, gpu::CopyMirror mirror) override;
    bool gpuBeginScreenFrame() override;
    void gpuScreenPass() override;
    void gpuEndScreenFrame(int passCount) override;

private:
    PassRecord snapshot(int target, bool sync) const;
    void keepUpload(int index, const gpu::TextureDesc& desc, const void* bytes);

    std::optional<ZrSize> mLayer;
    bool mDrawableAvailable = true;
    std::vector<Event> mEvents;
    std::map<int, std::vector<uint8_t>> mUploads;
};

// A fresh renderer of a test backend for one test, its quad reset as a created renderer's is.
// Handed explicitly to what draws with it (Engine::setRenderer, ZrEnv).
template <class Backend>
class ScopedRenderer {
public:
    ScopedRenderer() : mRenderer(std::make_unique<Backend>()) { mRenderer->resetImageAspect(); }
    ScopedRenderer(const ScopedRenderer&) = delete;
    ScopedRenderer& operator=(const ScopedRenderer&) = delete;
    Backend& operator*() const { return *mRenderer; }
    Backend* operator->() const { return mRenderer.get(); }
    Backend* get() const { return mRenderer.get(); }

private:
    std::unique_ptr<Backend> mRenderer;
};

using ScopedRecordingRenderer = ScopedRenderer<RecordingRenderer>;

}  // namespace test
