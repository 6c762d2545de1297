/*
 * Lets callers name textures by index and uniforms by slot, while a gpu::Renderer fetched anew
 * from RendererHolder in each method does the work. Queries and creators turn a missing renderer
 * into a zero size, false, -1 or an empty matrix; the other calls are dropped. Programs, bindings
 * and uniforms live in the renderer, so a sequence of calls here builds on what the earlier ones
 * left there.
 */
#include "gpu/ZrRenderer.h"

#include <opencv2/core.hpp>

#include "engine/core/ZrLog.h"
#include "gpu/RendererHolder.h"

namespace {

// The cast cuts off a fraction instead of rounding, so 99.9 would become 99, and both values must
// fit in int32_t.
ZrSize truncated(gpu::TextureSize size) {
    return {static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)};
}

}  // namespace

ZrSize ZrRenderer::drawableSize() const {
    gpu::Renderer* renderer = RendererHolder::getRenderer();
    // The layer is tested before the size is asked for, so a renderer without one answers (0, 0)
    // without logging an error.
    if (!renderer || !renderer->hasLayer()) return {};
    ZrSize size = renderer->drawableSize();
    if (size.height == 0) {
        zr::logError("Drawable size not defined");
        return {};
    }
    return size;
}

ZrSize ZrRenderer::textureSize(int index) const {
    gpu::Renderer* renderer = RendererHolder::getRenderer();
    return renderer ? truncated(renderer->getTextureSizeForIndex(index)) : ZrSize{};
}

bool ZrRenderer::textureExists(int index) const {
    gpu::Renderer* renderer = RendererHolder::getRenderer();
    return renderer && renderer->textureExistsForIndex(index);
}

void ZrRenderer::setClearColor(uint32_t argb) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->setClearColor(argb);
}

void ZrRenderer::setImageAspect(double imageAspect, double windowAspect) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer())
        renderer->setImageAspect(imageAspect, windowAspect);
}

void ZrRenderer::resetImageAspect() const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->resetImageAspect();
}

void ZrRenderer::createTexture(int index, ZrSize size, bool shared) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer())
        renderer->createTextureForIndex(index, size.width, size.height, 4, shared);
}

int ZrRenderer::newTexture(ZrSize size, bool shared) const {
    gpu::Renderer* renderer = RendererHolder::getRenderer();
    return renderer ? renderer->createTextureWithWidth(size.width, size.height, 4, shared) : -1;
}

int ZrRenderer::newMaskTexture(ZrSize size) const {
    gpu::Renderer* renderer = RendererHolder::getRenderer();
    return renderer ? renderer->createTextureWithWidth(size.width, size.height, 1, true) : -1;
}

int ZrRenderer::new3dTexture(int n) const {
    gpu::Renderer* renderer = RendererHolder::getRenderer();
    return renderer ? renderer->create3dTextureWithDimension(n) : -1;
}

void ZrRenderer::releaseTexture(int index) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->releaseTextureForIndex(index);
}

// No length goes with the pointer, so the caller has to make sure that the buffer covers the whole
// texture.
void ZrRenderer::setTextureData(int index, const void* bytes) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->setTextureData(bytes, index);
}

void ZrRenderer::uploadImage(int index, const cv::Mat& image) const {
    // Just the data pointer is passed on, without a row stride, so the rows must follow one
    // another without gaps. A view of part of a wider matrix usually fails isContinuous and is
    // dropped here without a log entry, as is a matrix that does not have four 8-bit channels.
    if (image.empty() || !image.isContinuous() || image.type() != CV_8UC4) return;
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->setTextureData(image.data, index);
}

void ZrRenderer::useProgram(const std::string& program, const std::optional<std::string>& vertexShader,
                            bool blending) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer())
        renderer->useProgram(program, vertexShader, blending);
}

void ZrRenderer::bindTexture(int index, int slot) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->bindTextureIndex(index, slot);
}

void ZrRenderer::setFloatUniform(int slot, float value) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->setFloatUniformAtIndex(slot, value);
}

void ZrRenderer::setVertexFloatUniform(int slot, float value) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer())
        renderer->setVertexFloatUniformAtIndex(slot, value);
}

void ZrRenderer::setIntUniform(int slot, int32_t value) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->setIntUniformAtIndex(slot, value);
}

// The slot is fixed at 0, unlike in the float and int setters, so a second call addresses the same
// slot again.
void ZrRenderer::setVec3Uniform(float x, float y, float z) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->setVec3UniformAtIndex(0, x, y, z);
}

void ZrRenderer::setSizeUniforms(ZrSize size) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->setSizeUniforms(size.width, size.height);
}

void ZrRenderer::setColorUniform(uint32_t argb) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->setVecUniformFromColor(argb);
}

void ZrRenderer::renderToTexture(int index, bool sync) const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->renderToTextureIndex(index, sync);
}

bool ZrRenderer::beginScreenRender() const {
    gpu::Renderer* renderer = RendererHolder::getRenderer();
    return renderer && renderer->beginScreenRender();
}

void ZrRenderer::screenRenderPass() const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->screenRenderPass();
}

void ZrRenderer::endScreenRender() const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->endScreenRender();
}

void ZrRenderer::finish() const {
    if (gpu::Renderer* renderer = RendererHolder::getRenderer()) renderer->finish();
}

cv::Mat ZrRenderer::readPixels(int index) const {
    gpu::Renderer* renderer = RendererHolder::getRenderer();
    if (!renderer) return {};
    ZrSize size = truncated(renderer->getTextureSizeForIndex(index));
    // Checked before the allocation, so a texture without a size gives an empty matrix.
    if (size.width <= 0 || size.height <= 0) return {};
    // cv::Mat takes rows first, hence height before width. A matrix allocated this way is
    // continuous, so the renderer can fill it through the bare pointer: 100 x 50 pixels take 100 *
    // 4 * 50 = 20000 bytes.
    cv::Mat pixels(size.height, size.width, CV_8UC4);
    // On failure the buffer is discarded, so the caller need only test empty().
    if (!renderer->readPixelsFromTextureIndex(index, pixels.data)) return {};
    return pixels;
}
