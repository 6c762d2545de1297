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
// bindTextureIndex and the uniform setters, then renderToTextureIndex or screenRenderPass.
// Program, bindings, uniforms, quad and clear colour persist across passes until changed.
//
// Pass rules: a program selected with blending on loads the target's contents and blends over
// them (source alpha, one minus source alpha; alpha factors one); with blending off the pass
// clears the target to the clear colour first and overwrites it inside the quad.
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

struct ZrSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const ZrSize&, const ZrSize&) = default;
};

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

struct TextureSize {
    double width = 0;
    double height = 0;
};

class Renderer {
public:
    static constexpr int kSourceTexture = 0;
    static constexpr int kNoiseTexture = 3;
    static constexpr int kFirstTemporaryTexture = 100;
    static constexpr int kBuffersInFlight = 5;
    static constexpr uint32_t kOpaqueBlack = 0xFF000000;

    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    virtual ~Renderer() = default;

    // Quad. resetImageAspect covers the whole target.
    void resetImageAspect() { setImageAspect(1.0, 1.0); }
    void setImageAspect(double imageAspect, double windowAspect);

    // Textures.
    void createTextureForIndex(int index, int width, int height, int channels, bool shared);
    int createTextureWithWidth(int width, int height, int channels, bool shared);
    int create3dTextureWithDimension(int n);
    void releaseTextureForIndex(int index);
    TextureSize getTextureSizeForIndex(int index) const;
    bool textureExistsForIndex(int index) const;
    // Replaces the whole texture from tightly packed rows (1 or 4 bytes per texel).
    void setTextureData(const void* bytes, int index);
    // Copies a 4-channel texture into rows of width x 4 bytes. False for an empty or 1-channel slot.
    bool readPixelsFromTextureIndex(int index, void* destination);

    // State of the next pass.
    void useProgram(const std::string& program, const std::optional<std::string>& vertexShader,
                    bool blending);
    void bindTextureIndex(int index, int slot);
    void setFloatUniformAtIndex(int index, float value) { mUniforms.floats[wrap(index)] = value; }
    void setVertexFloatUniformAtIndex(int index, float value) { mUniforms.vfloats[wrap(index)] = value; }
    void setIntUniformAtIndex(int index, int32_t value) { mUniforms.ints[wrap(index)] = value; }
    void setVec3UniformAtIndex(int index, float x, float y, float z);
    void setVec4UniformAtIndex(int index, float x, float y, float z, float w);
    void setSizeUniforms(double width, double height);
    void setVecUniformFromColor(uint32_t argb);
    void setClearColor(uint32_t argb) { mClearColor = argb; }

    // Passes.
    void renderToTextureIndex(int index, bool sync);
    bool beginScreenRender();
    void screenRenderPass();
    void endScreenRender();
    // Waits until the last submitted work has completed.
    virtual void finish() = 0;

    // The layer screen frames go to.
    virtual bool hasLayer() const = 0;
    virtual ZrSize drawableSize() const = 0;

    // Queries.
    const UniformBlock& uniforms() const { return mUniforms; }
    const VertexData& vertexData() const { return mVertexData; }
    uint32_t clearColor() const { return mClearColor; }
    const std::string& defaultVertexShader() const { return mDefaultVertexShader; }
    // "%s:%s:%d" of program, vertex shader and blending; empty before the first useProgram.
    const std::string& currentPipeline() const { return mCurrentPipeline; }
    bool blendingEnabled() const { return mBlending; }
    // Fragment texture slot -> texture index.
    const std::map<int, int>& currentTextures() const { return mCurrentTextures; }
    const std::map<int, TextureDesc>& textures() const { return mTextures; }
    int passesInScreenFrame() const { return mPassCount; }

    static std::string pipelineKey(const std::string& program, const std::string& vertexShader,
                                   bool blending);

protected:
    struct Program {
        std::string program;
        std::string vertexShader;
        bool blending = false;
    };

    // Backend hooks. The slot table is already updated when create is called and still holds
    // the slot when release is called.
    virtual void gpuCreateTexture(int index, const TextureDesc& desc) = 0;
    virtual void gpuReleaseTexture(int index) = 0;
    virtual void gpuUploadTexture(int index, const TextureDesc& desc, const void* bytes) = 0;
    virtual bool gpuReadTexture(int index, const TextureDesc& desc, void* destination) = 0;
    // Called by useProgram; a backend builds and caches the program for the key here.
    virtual void gpuSelectProgram(const std::string& key, const Program& program) = 0;
    // One pass with the current state into a texture slot that exists.
    virtual void gpuTexturePass(int index, bool sync) = 0;
    virtual bool gpuBeginScreenFrame() = 0;
    virtual void gpuScreenPass() = 0;
    virtual void gpuEndScreenFrame(int passCount) = 0;

    const Program& currentProgram() const { return mProgram; }

private:
    static int wrap(int index) { return ((index % 4) + 4) % 4; }
    int firstFreeTemporaryIndex() const;

    UniformBlock mUniforms;
    VertexData mVertexData{};
    uint32_t mClearColor = kOpaqueBlack;
    std::string mDefaultVertexShader = "vertex";
    std::string mCurrentPipeline;
    Program mProgram;
    bool mBlending = false;
    std::map<int, int> mCurrentTextures;
    std::map<int, TextureDesc> mTextures;
    int mPassCount = 0;
    bool mInScreenFrame = false;
};

}  // namespace gpu
