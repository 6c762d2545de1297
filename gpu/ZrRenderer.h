#pragma once

// The renderer adapter that filters and the render pipeline talk to. It holds no state: every
// call goes to RendererHolder's current renderer, and does nothing (or answers empty) when
// there is none.

#include <cstdint>
#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>

#include "gpu/Renderer.h"

class ZrRenderer {
public:
    // (0, 0) without a layer; logs "Drawable size not defined" when the drawable height is 0.
    ZrSize drawableSize() const;
    ZrSize textureSize(int index) const;
    bool textureExists(int index) const;

    void setClearColor(uint32_t argb) const;
    void setImageAspect(double imageAspect, double windowAspect) const;
    void resetImageAspect() const;

    void createTexture(int index, ZrSize size, bool shared) const;
    int newTexture(ZrSize size, bool shared) const;
    int newMaskTexture(ZrSize size) const;
    int new3dTexture(int n) const;
    void releaseTexture(int index) const;
    void setTextureData(int index, const void* bytes) const;
    // The texture must already have the buffer's size; the buffer is continuous 8-bit BGRA.
    void uploadImage(int index, const cv::Mat& image) const;

    void useProgram(const std::string& program, const std::optional<std::string>& vertexShader,
                    bool blending) const;
    void bindTexture(int index, int slot) const;
    void setFloatUniform(int slot, float value) const;
    void setVertexFloatUniform(int slot, float value) const;
    void setIntUniform(int slot, int32_t value) const;
    void setVec3Uniform(float x, float y, float z) const;
    void setSizeUniforms(ZrSize size) const;
    void setColorUniform(uint32_t argb) const;

    void renderToTexture(int index, bool sync) const;
    bool beginScreenRender() const;
    void screenRenderPass() const;
    void endScreenRender() const;
    void finish() const;

    // A new 8-bit BGRA buffer of the texture's size filled from it; empty when it cannot be read.
    cv::Mat readPixels(int index) const;
};
