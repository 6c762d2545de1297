#pragma once

// Renderer: the engine's one access to the GPU.
//
// The renderer keeps textures in numbered slots, selects GPU programs by name, holds one
// 96-byte uniform block and a six-vertex quad, and draws one textured quad per pass, either into
// a texture slot (off-screen) or into the current drawable of its layer (on screen).
//
// Slots: 0 source image, 1 and 2 working textures, 3 the effects' noise texture, 100 and up
// temporary textures (the first free index from 100).
//
// A pass sequence is always: useProgram (which clears bindings and uniforms), then
// bindTexture and the uniform setters, then renderToTexture or screenRenderPass.
// Program, bindings, uniforms, quad and clear colour persist across passes until changed.
//
// Pass rules: a program selected with blending on loads the target's contents and blends over
// them (source alpha, one minus source alpha; alpha factors one); with blending off the pass
// clears the target to the clear colour first and overwrites it inside the quad.
//
// Fused passes: several per-pixel programs run as one pass of a program composed of them
// (gpu/FusedProgram.h). useFusedProgram selects it; beginStage(i) then directs the uniform
// setters to stage i's own uniform block and a bindTexture of slot 1 to stage i's own texture
// unit (fusedTextureUnit), while slot 0 stays the pass's input. Each stage sets its size
// uniforms and its program's named slots as its own pass would.
//
// This class keeps all of that state on the processor and does the slot bookkeeping; a backend
// (OpenGL, or the recording backend of the tests) implements the protected GPU hooks. Every call
// of one renderer comes from one thread (the render queue). A program that cannot be built is
// logged once by the backend and its passes are skipped; nothing crashes.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "base/ZrSize.h"
#include "gpu/UniformSlots.h"

namespace zr {
class SerialQueue;
}

namespace gpu {

// The uniform block as the programs read it (std140, binding 0).
struct UniformBlock {
    float width = 0;
    float height = 0;
    float padding0[2] = {0, 0};
    float floats[4] = {0, 0, 0, 0};
    float vfloats[4] = {0, 0, 0, 0};
    int32_t ints[4] = {0, 0, 0, 0};
    float fvec3[3] = {0, 0, 0};
    float padding1 = 0;
    float fvec4[4] = {0, 0, 0, 0};
};
static_assert(sizeof(UniformBlock) == 96, "the uniform block is 96 bytes");

// Six vertices of (x, y, u, v): two triangles of one rectangle, NDC with y up, v = 0 at the top.
using VertexData = std::array<float, 24>;

struct TextureDesc {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;     // > 1 only for 3D textures
    int32_t channels = 4;  // 1: one 8-bit channel; otherwise 8-bit B, G, R, A
    bool shared = false;   // a hint: textures moved to or from memory are shared
    bool is3d = false;
};

// How Renderer::copyTexture mirrors what it copies.
struct CopyMirror {
    bool leftRight = false;
    bool topBottom = false;
};

class Renderer {
public:
    static constexpr int kSourceTexture = 0;
    static constexpr int kNoiseTexture = 3;
    static constexpr int kFirstTemporaryTexture = 100;
    static constexpr int kBuffersInFlight = 5;
    static constexpr uint32_t kOpaqueBlack = 0xFF000000;
    // Stages of one fused pass: one texture unit each besides the input's, within the 16 a
    // backend binds, and one uniform block each.
    static constexpr int kMaxFusedStages = 8;

    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    virtual ~Renderer() = default;

    // The queue every call must come from, for a backend bound to one thread (OpenGL: where its
    // context is current); none for one that any single thread may drive.
    virtual const zr::SerialQueue* queue() const { return nullptr; }

    // Quad. resetImageAspect covers the whole target.
    void resetImageAspect() { setImageAspect(1.0, 1.0); }
    void setImageAspect(double imageAspect, double windowAspect);

    // Textures. Sizes are in texels; an empty slot has size 0 x 0.
    void createTexture(int index, ZrSize size, bool shared, int channels = 4);
    // A shared texture of the image's size holding its pixels, made in one step rather than
    // made empty and then filled (a backend may clear new storage first, which costs as much
    // as the upload): a continuous 8-bit BGRA or one-channel buffer. Ignores other buffers.
    void createImageTexture(int index, const cv::Mat& image);
    // At the first free index from kFirstTemporaryTexture; returns the index.
    int newTexture(ZrSize size, bool shared, int channels = 4);
    // A one-channel texture at the first free temporary index.
    int newMaskTexture(ZrSize size) { return newTexture(size, true, 1); }
    int new3dTexture(int n);
    void releaseTexture(int index);
    ZrSize textureSize(int index) const;
    bool textureExists(int index) const;
    // Replaces the whole texture from tightly packed rows (1 or 4 bytes per texel).
    void setTextureData(int index, const void* bytes);
    // The same from a continuous 8-bit BGRA buffer of the texture's size; ignores other buffers.
    void uploadImage(int index, const cv::Mat& image);
    // Replaces rows firstRow .. firstRow + rows - 1 (row 0 at the top) of a 2D texture from
    // tightly packed rows, so that a texture can be filled band by band as its image is decoded.
    // Ignored unless the rows are all inside the texture.
    void uploadRows(int index, int firstRow, int rows, const void* bytes);
    // Copies a 4-channel texture into rows of width x 4 bytes. False for an empty or 1-channel slot.
    bool readPixels(int index, void* destination);
    // The same for rows firstRow .. firstRow + rows - 1 alone (row 0 at the top), so that a large
    // texture can be read in bands into one small buffer. False also when the rows are not all
    // inside the texture.
    bool readPixelRows(int index, int firstRow, int rows, void* destination);
    // A new 8-bit BGRA buffer of the texture's size filled from it; empty when it cannot be read.
    cv::Mat readPixels(int index);

    // State of the next pass.
    void useProgram(const std::string& program, const std::optional<std::string>& vertexShader,
                    bool blending);
    void bindTexture(int index, int slot);
    // The program composed of these per-pixel programs, run in this order, with the default
    // vertex shader and blending off; clears bindings and every stage's uniforms. At most
    // kMaxFusedStages programs.
    void useFusedProgram(const std::vector<std::string>& programs);
    // Makes the setters write stage i of the selected fused program (see the top of this file).
    void beginStage(int stage);
    // The uniform blocks of the fused program's stages as of the last beginStage or pass;
    // empty for any other program.
    const std::vector<UniformBlock>& stageUniforms() const { return mStageUniforms; }
    // The texture unit that stage i's texture slot 1 is bound to.
    static int fusedTextureUnit(int stage) { return 1 + stage; }
    // A named slot of the selected program or vertex shader (gpu/UniformSlots.inc), one value
    // per component: set(uniforms::crop::cropOrigin, x, y). A slot of another shader is a
    // mistake of the caller: it is logged and still written.
    template <UniformKind Kind>
    void set(UniformSlot<Kind, 1> slot, UniformValue<Kind> value) { write(slot, {value}); }
    template <UniformKind Kind>
    void set(UniformSlot<Kind, 2> slot, UniformValue<Kind> a, UniformValue<Kind> b) { write(slot, {a, b}); }
    template <UniformKind Kind>
    void set(UniformSlot<Kind, 3> slot, UniformValue<Kind> a, UniformValue<Kind> b, UniformValue<Kind> c) {
        write(slot, {a, b, c});
    }
    template <UniformKind Kind>
    void set(UniformSlot<Kind, 4> slot, UniformValue<Kind> a, UniformValue<Kind> b, UniformValue<Kind> c,
             UniformValue<Kind> d) {
        write(slot, {a, b, c, d});
    }
    // The colour 0xAARRGGBB as the slot's (r, g, b, a) in 0..1.
    void setColor(Vec4Slot slot, uint32_t argb);
    // By index, for programs outside the table (a tool's or a test's own); the engine's
    // programs are set by name.
    void setFloatUniform(int slot, float value) { mUniforms.floats[wrap(slot)] = value; }
    void setVertexFloatUniform(int slot, float value) { mUniforms.vfloats[wrap(slot)] = value; }
    void setIntUniform(int slot, int32_t value) { mUniforms.ints[wrap(slot)] = value; }
    void setVec3Uniform(float x, float y, float z);
    void setVec4Uniform(float x, float y, float z, float w);
    void setSizeUniforms(ZrSize size);
    // The colour 0xAARRGGBB as the vec4 (r, g, b, a) in 0..1.
    void setColorUniform(uint32_t argb);
    void setClearColor(uint32_t argb) { mClearColor = argb; }

    // Passes.
    void renderToTexture(int index, bool sync);
    // The pass renderToTexture would render into a texture of size whole with the quad covering
    // it, but only its rows firstRow .. firstRow + the target's height - 1, into the target: a
    // band of an output too large to keep, rendered into a small texture of whole's width. The
    // quad reaches beyond the band as far as whole does, so each row gets the texture
    // coordinates it has in the whole pass (up to the rounding of their interpolation); the quad
    // is as before afterwards. False, with nothing rendered, when the target is missing or not
    // whole's width, or the band leaves whole.
    bool renderBandToTexture(int index, int firstRow, ZrSize whole);
    // Copies the texels of src from (x, y) on, as many as dst has, into dst, mirrored left to
    // right and top to bottom as asked: no program, no sampling, nothing of the pass state used
    // or changed. False (and nothing copied) when a slot is empty or not a 2D 4-channel
    // texture, or the region leaves src.
    bool copyTexture(int src, int x, int y, int dst, CopyMirror mirror = {});
    bool beginScreenRender();
    void screenRenderPass();
    void endScreenRender();
    // Waits until the last submitted work has completed.
    virtual void finish() = 0;
    // Hands the submitted work to the GPU without waiting for it, so that it runs while the
    // caller does something else.
    virtual void flush() {}
    // Whether the selected program is built and its passes will draw; a backend that cannot
    // build it has logged why.
    virtual bool programReady() const { return true; }
    // Gives back the memory of released textures that a backend keeps for reuse.
    virtual void releaseSpareTextures() {}

    // The layer screen frames go to.
    virtual bool hasLayer() const = 0;
    // (0, 0) without a layer; logs "Drawable size not defined" when the drawable height is 0.
    ZrSize drawableSize() const;

    // Queries.
    const UniformBlock& uniforms() const { return mUniforms; }
    const VertexData& vertexData() const { return mVertexData; }
    uint32_t clearColor() const { return mClearColor; }
    const std::string& defaultVertexShader() const { return mDefaultVertexShader; }
    // "%s:%s:%d" of program, vertex shader and blending; empty before the first useProgram.
    const std::string& currentPipeline() const { return mCurrentPipeline; }
    bool blendingEnabled() const { return mProgram.blending; }
    // Fragment texture slot -> texture index.
    const std::map<int, int>& currentTextures() const { return mCurrentTextures; }
    const std::map<int, TextureDesc>& textures() const { return mTextures; }
    int passesInScreenFrame() const { return mPassCount; }
    // The named slots set since the last useProgram, in order ("saturation", "whiteBalance").
    const std::vector<std::string_view>& namedUniformsSet() const { return mNamedUniformsSet; }

    static std::string pipelineKey(const std::string& program, const std::string& vertexShader,
                                   bool blending);

protected:
    struct Program {
        std::string program;
        std::string vertexShader;
        bool blending = false;
        // The per-pixel programs of a fused program, in order; empty for any other.
        std::vector<std::string> stages;
    };

    // Backend hooks. The layer's drawable size as it is.
    virtual ZrSize layerSize() const = 0;
    // The slot table is already updated when create is called and still holds
    // the slot when release is called. pixels, when not null, are the texture's first contents
    // (tightly packed rows); otherwise the contents are undefined.
    virtual void gpuCreateTexture(int index, const TextureDesc& desc, const void* pixels) = 0;
    virtual void gpuReleaseTexture(int index) = 0;
    virtual void gpuUploadTexture(int index, const TextureDesc& desc, const void* bytes) = 0;
    virtual void gpuUploadRows(int index, const TextureDesc& desc, int firstRow, int rows, const void* bytes) = 0;
    // Rows firstRow .. firstRow + rows - 1 of a 2D 4-channel texture, already checked to lie inside it.
    virtual bool gpuReadTexture(int index, const TextureDesc& desc, int firstRow, int rows, void* destination) = 0;
    // Called by useProgram; a backend builds and caches the program for the key here.
    virtual void gpuSelectProgram(const std::string& key, const Program& program) = 0;
    // One pass with the current state into a texture slot that exists.
    virtual void gpuTexturePass(int index, bool sync) = 0;
    // The region (x, y, size) of src, already checked to lie inside it, into dst from (0, 0).
    virtual void gpuCopyTexture(int src, int x, int y, ZrSize size, int dst, CopyMirror mirror) = 0;
    virtual bool gpuBeginScreenFrame() = 0;
    virtual void gpuScreenPass() = 0;
    virtual void gpuEndScreenFrame(int passCount) = 0;

    const Program& currentProgram() const { return mProgram; }

private:
    static int wrap(int slot) { return ((slot % 4) + 4) % 4; }
    template <UniformKind Kind, int Components>
    void write(UniformSlot<Kind, Components> slot, std::array<UniformValue<Kind>, Components> values);
    void noteNamedUniform(std::string_view shader, std::string_view name, bool vertexStage);
    void selectProgram(Program program);
    // Keeps the block of the stage being written.
    void storeStageUniforms();
    float* floatComponents(UniformKind kind);
    int firstFreeTemporaryIndex() const;

    UniformBlock mUniforms;
    VertexData mVertexData{};
    uint32_t mClearColor = kOpaqueBlack;
    std::string mDefaultVertexShader = "vertex";
    std::string mCurrentPipeline;
    Program mProgram;
    std::map<int, int> mCurrentTextures;
    std::map<int, TextureDesc> mTextures;
    int mPassCount = 0;
    bool mInScreenFrame = false;
    std::vector<std::string_view> mNamedUniformsSet;
    // The blocks of a fused program's stages; the one being written is in mUniforms meanwhile.
    std::vector<UniformBlock> mStageUniforms;
    int mStage = -1;
};

template <UniformKind Kind, int Components>
void Renderer::write(UniformSlot<Kind, Components> slot, std::array<UniformValue<Kind>, Components> values) {
    noteNamedUniform(slot.shader, slot.name, Kind == UniformKind::VertexFloat);
    // The table's rows stay inside their member of the block (checked where it is compiled).
    if constexpr (Kind == UniformKind::Int) {
        for (int i = 0; i < Components; ++i) mUniforms.ints[slot.index + i] = values[static_cast<size_t>(i)];
    } else {
        float* components = floatComponents(Kind);
        for (int i = 0; i < Components; ++i) components[slot.index + i] = values[static_cast<size_t>(i)];
    }
}

}  // namespace gpu
