#pragma once

// GlRenderer: the Renderer on OpenGL 3.3 core, through libepoxy.
//
// It draws with whatever context is current on its queue's thread: the headless EGL context of
// gpu/RenderQueue.h, or the application's own. Construct and release it anywhere (the GL work
// hops to the queue; inline when already there); call everything else on the queue.
//
// How it keeps the Renderer contract:
// - Textures are RGBA8 (4 channels, 2D or 3D) or R8 (1 channel). Memory's B, G, R, A bytes move
//   as GL_RGBA, so a 4-channel texture's r, g, b, a channels hold B, G, R, A: a red/blue swizzle
//   on sampling gives the programs true colours, and every pass into a 4-channel target swaps
//   its output back. Uploads and read-backs are then plain copies in both directions.
// - Row 0 of every texture is the image's top row: off-screen passes flip y after the vertex
//   shader. Screen passes into the layer's drawables do not flip (see gpu/GlLayer.h).
// - Program "p" with vertex shader "v" is shaders/p.frag with shaders/v.vert (gpu/ShaderLibrary.h),
//   built once per pipeline key "p:v:blending" and kept for the renderer's life, and kept on disk
//   in the driver's binary form for the next process (gpu/ProgramBinaryCache.h). A program that
//   does not build is logged once, with its compiler log, and its passes are skipped, leaving
//   the target as it was.
// - A fused program (Renderer::useFusedProgram) is composed by gpu/FusedProgram.h and cached
//   under its key like any other; its stages' uniform blocks go up together, one array at
//   binding 0, into uniform buffers made large enough for kMaxFusedStages blocks.
// - Five rotating pairs of vertex and uniform buffers stand in for the five passes in flight:
//   each pair remembers the fence of the pass that last used it, and the next pass on that pair
//   waits on it first. A sync pass waits for its own fence, finish() for the newest one.
// - A texture that GL cannot make (zero or beyond the size limit) keeps its slot but is logged;
//   passes into it are skipped and reading it fails.
// - Released textures are kept, up to kSpareTextureBytes but always the last one whatever its
//   size, and given to the next texture of the same size and format; releaseSpareTextures
//   drops them. Making a 12 MP texture costs about 40 ms on llvmpipe (GL clears new storage),
//   and several filters make one per render; and the last one released is most often a
//   filter's blurred copy, whose storage the next working texture then takes over instead of
//   the two being held at once. A reused texture's contents are undefined, as a new one's are.
//   A texture made with its pixels gets them in the same call (glTexImage2D with the data), so
//   its storage is written once, not cleared and then filled.

#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "gpu/GlLayer.h"
#include "gpu/ProgramBinaryCache.h"
#include "gpu/Renderer.h"
#include "base/SerialQueue.h"

namespace gpu {

class GlRenderer final : public Renderer {
public:
    explicit GlRenderer(zr::SerialQueue& queue);
    ~GlRenderer() override;
    const zr::SerialQueue* queue() const override { return &mQueue; }

    // The layer screen frames go to; none by default. Not owned; it must outlive its use here.
    void setLayer(GlLayer* layer) { mLayer = layer; }
    GlLayer* layer() const { return mLayer; }

    bool hasLayer() const override { return mLayer != nullptr; }
    ZrSize layerSize() const override { return mLayer ? mLayer->drawableSize() : ZrSize{}; }
    void finish() override;
    void flush() override;
    void releaseSpareTextures() override;
    bool programReady() const override;

    // How many programs this renderer has tried to build (each pipeline key once).
    int programBuilds() const { return mProgramBuilds; }
    // Of those, how many came from the programs kept on disk (gpu/ProgramBinaryCache.h).
    int programsFromCache() const { return mProgramsFromCache; }

protected:
    void gpuCreateTexture(int index, const TextureDesc& desc, const void* pixels) override;
    void gpuReleaseTexture(int index) override;
    void gpuUploadTexture(int index, const TextureDesc& desc, const void* bytes) override;
    void gpuUploadRows(int index, const TextureDesc& desc, int firstRow, int rows, const void* bytes) override;
    bool gpuReadTexture(int index, const TextureDesc& desc, int firstRow, int rows, void* destination) override;
    void gpuSelectProgram(const std::string& key, const Program& program) override;
    void gpuTexturePass(int index, bool sync) override;
    void gpuCopyTexture(int src, int x, int y, ZrSize size, int dst, CopyMirror mirror) override;
    bool gpuBeginScreenFrame() override;
    void gpuScreenPass() override;
    void gpuEndScreenFrame(int passCount) override;

private:
    static constexpr int kTextureUnits = 16;
    static constexpr size_t kSpareTextureBytes = 160u << 20;

    struct GlTexture {
        unsigned int texture = 0;  // 0 when GL could not make it
        unsigned int framebuffer = 0;
        unsigned int target = 0;
        int channels = 4;
        int width = 0;
        int height = 0;
        int depth = 1;

        size_t bytes() const { return static_cast<size_t>(width) * height * depth * (channels == 4 ? 4 : 1); }
        bool sameFormat(const TextureDesc& desc) const;
    };
    struct GlProgram {
        unsigned int program = 0;  // 0 when it did not build
        int flipLocation = -1;
        int swapLocation = -1;
        // A fused program, or a program that may be a stage of one, on the default vertex shader:
        // drawn into a target of its input's width (the whole image or a band of it), it reads
        // its input only at the texel centres of its own pixels, where a nearest sample is the
        // bilinear one. llvmpipe's bilinear filter costs 30 % of such a pass.
        bool perPixel = false;
    };
    // What this renderer last bound to a texture unit.
    struct UnitBinding {
        unsigned int texture = 0;
        unsigned int target = 0;
    };

    void createGlObjects();
    void releaseGlObjects();
    void deleteTexture(GlTexture& texture);
    bool reuseSpareTexture(GlTexture& texture, const TextureDesc& desc);
    void keepSpareTexture(const GlTexture& texture);
    GlProgram buildProgram(const std::string& key, const Program& program);
    unsigned int framebufferFor(GlTexture& texture);
    void bindTexture(int unit, unsigned int target, unsigned int texture);
    // One pass with the current state into the bound framebuffer of the given size.
    void drawPass(unsigned int framebuffer, int width, int height, bool offscreen, bool swapOutput);

    zr::SerialQueue& mQueue;
    GlLayer* mLayer = nullptr;
    std::map<int, GlTexture> mGlTextures;
    std::deque<GlTexture> mSpareTextures;  // oldest first
    size_t mSpareBytes = 0;
    std::map<std::string, GlProgram> mPrograms;
    const GlProgram* mCurrentProgram = nullptr;
    int mProgramBuilds = 0;
    int mProgramsFromCache = 0;
    std::optional<ProgramBinaryCache> mBinaries;

    std::array<unsigned int, kBuffersInFlight> mVertexArrays{};
    std::array<unsigned int, kBuffersInFlight> mVertexBuffers{};
    std::array<unsigned int, kBuffersInFlight> mUniformBuffers{};
    std::array<GlFence, kBuffersInFlight> mFences{};
    int mBufferIndex = -1;
    bool mWorkPending = false;
    std::array<UnitBinding, kTextureUnits> mUnits{};

    unsigned int mScreenFramebuffer = 0;
    // Bound to unit 0 for the passes that read their input at texel centres.
    unsigned int mNearestSampler = 0;
    std::optional<GlDrawable> mDrawable;
    int mScreenPassesDrawn = 0;
    int mMaxTextureSize = 0;
    int mMax3dTextureSize = 0;
};

}  // namespace gpu
