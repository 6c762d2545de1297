#include "gpu/Renderer.h"

#include <opencv2/core.hpp>

#include "base/ZrLog.h"

namespace gpu {

void Renderer::setImageAspect(double imageAspect, double windowAspect) {
    double quadWidth = 2;
    double quadHeight = 2;
    // The quad shrinks along one axis so that the image keeps its shape: aspect 1 in a window of
    // aspect 2 gives width 1 and height 2, so e is 0.5 and d is 0, and x runs from -0.5 to 0.5
    // while y fills -1 to 1.
    if (imageAspect < windowAspect) {
        quadWidth = 2 * imageAspect / windowAspect;
    } else if (imageAspect > windowAspect) {
        quadHeight = 2 / (imageAspect / windowAspect);
    }
    float w = static_cast<float>(quadWidth);
    float h = static_cast<float>(quadHeight);
    float e = (2 - w) / 2;
    float d = (2 - h) / 2;
    mVertexData = {
        1 - e, d - 1, 1, 1,  //
        e - 1, d - 1, 0, 1,  //
        e - 1, 1 - d, 0, 0,  //
        1 - e, d - 1, 1, 1,  //
        e - 1, 1 - d, 0, 0,  //
        1 - e, 1 - d, 1, 0,
    };
}

void Renderer::createTexture(int index, ZrSize size, bool shared, int channels) {
    // An occupied slot is released first, because overwriting its entry would leave the backend's
    // old texture without its matching release.
    releaseTexture(index);
    TextureDesc desc;
    desc.width = size.width;
    desc.height = size.height;
    desc.channels = channels == 1 ? 1 : 4;
    desc.shared = shared;
    mTextures[index] = desc;
    gpuCreateTexture(index, desc, nullptr);
}

void Renderer::createImageTexture(int index, const cv::Mat& image) {
    // Tested before the release below, so a refused image leaves the slot's present texture alone.
    // The hook takes tightly packed rows, which a Mat with gaps between its rows could not supply.
    if (image.empty() || !image.isContinuous() || (image.type() != CV_8UC4 && image.type() != CV_8UC1)) return;
    releaseTexture(index);
    TextureDesc desc;
    desc.width = image.cols;
    desc.height = image.rows;
    desc.channels = image.channels();
    desc.shared = true;
    mTextures[index] = desc;
    gpuCreateTexture(index, desc, image.data);
}

int Renderer::newTexture(ZrSize size, bool shared, int channels) {
    int index = firstFreeTemporaryIndex();
    createTexture(index, size, shared, channels);
    return index;
}

int Renderer::new3dTexture(int n) {
    // The index is free, so unlike createTexture there is nothing to release first.
    int index = firstFreeTemporaryIndex();
    TextureDesc desc;
    desc.width = n;
    desc.height = n;
    desc.depth = n;
    desc.channels = 4;
    desc.shared = true;
    desc.is3d = true;
    mTextures[index] = desc;
    gpuCreateTexture(index, desc, nullptr);
    return index;
}

void Renderer::releaseTexture(int index) {
    auto found = mTextures.find(index);
    if (found == mTextures.end()) return;
    gpuReleaseTexture(index);
    mTextures.erase(found);
}

ZrSize Renderer::textureSize(int index) const {
    auto found = mTextures.find(index);
    if (found == mTextures.end()) return {};
    return {found->second.width, found->second.height};
}

bool Renderer::textureExists(int index) const { return mTextures.count(index) != 0; }

void Renderer::setTextureData(int index, const void* bytes) {
    auto found = mTextures.find(index);
    if (found == mTextures.end() || bytes == nullptr) return;
    gpuUploadTexture(index, found->second, bytes);
}

void Renderer::uploadImage(int index, const cv::Mat& image) {
    if (image.empty() || !image.isContinuous() || image.type() != CV_8UC4) return;
    setTextureData(index, image.data);
}

void Renderer::uploadRows(int index, int firstRow, int rows, const void* bytes) {
    auto found = mTextures.find(index);
    if (found == mTextures.end() || found->second.is3d || bytes == nullptr) return;
    if (firstRow < 0 || rows <= 0 || rows > found->second.height - firstRow) return;
    gpuUploadRows(index, found->second, firstRow, rows, bytes);
}

bool Renderer::readPixels(int index, void* destination) {
    return readPixelRows(index, 0, textureSize(index).height, destination);
}

bool Renderer::copyTexture(int src, int x, int y, int dst, CopyMirror mirror) {
    auto from = mTextures.find(src);
    auto to = mTextures.find(dst);
    if (from == mTextures.end() || to == mTextures.end()) return false;
    for (const TextureDesc* desc : {&from->second, &to->second})
        if (desc->channels != 4 || desc->is3d) return false;
    const ZrSize size{to->second.width, to->second.height};
    if (x < 0 || y < 0 || size.width > from->second.width - x || size.height > from->second.height - y) return false;
    gpuCopyTexture(src, x, y, size, dst, mirror);
    return true;
}

bool Renderer::readPixelRows(int index, int firstRow, int rows, void* destination) {
    auto found = mTextures.find(index);
    if (found == mTextures.end() || found->second.channels != 4 || found->second.is3d) return false;
    const TextureDesc& desc = found->second;
    // Subtracting firstRow from the height, rather than adding it to rows, keeps huge values from
    // overflowing. For height 100 and firstRow 90, 10 rows pass and 11 are refused.
    if (firstRow < 0 || rows <= 0 || rows > desc.height - firstRow) return false;
    return gpuReadTexture(index, desc, firstRow, rows, destination);
}

cv::Mat Renderer::readPixels(int index) {
    ZrSize size = textureSize(index);
    if (size.width <= 0 || size.height <= 0) return {};
    cv::Mat pixels(size.height, size.width, CV_8UC4);
    // A failed read, such as from a one-channel or 3D slot, returns an empty Mat rather than the
    // unfilled buffer.
    if (!readPixels(index, pixels.data)) return {};
    return pixels;
}

ZrSize Renderer::drawableSize() const {
    if (!hasLayer()) return {};
    ZrSize size = layerSize();
    if (size.height == 0) {
        zr::logError("Drawable size not defined");
        return {};
    }
    return size;
}

std::string Renderer::pipelineKey(const std::string& program, const std::string& vertexShader,
                                  bool blending) {
    return zr::formatText("%s:%s:%d", program.c_str(), vertexShader.c_str(), blending ? 1 : 0);
}

void Renderer::useProgram(const std::string& program, const std::optional<std::string>& vertexShader,
                          bool blending) {
    selectProgram({program, vertexShader.value_or(mDefaultVertexShader), blending, {}});
}

void Renderer::selectProgram(Program program) {
    mProgram = std::move(program);
    mCurrentPipeline = pipelineKey(mProgram.program, mProgram.vertexShader, mProgram.blending);
    mCurrentTextures.clear();
    mUniforms = UniformBlock{};
    mNamedUniformsSet.clear();
    mStageUniforms.assign(mProgram.stages.size(), UniformBlock{});
    mStage = -1;
    gpuSelectProgram(mCurrentPipeline, mProgram);
}

void Renderer::useFusedProgram(const std::vector<std::string>& programs) {
    if (programs.empty() || programs.size() > static_cast<size_t>(kMaxFusedStages)) {
        zr::logError("A fused pass takes 1 to %d programs, not %zu", kMaxFusedStages, programs.size());
        return;
    }
    std::string name = programs.front();
    for (size_t i = 1; i < programs.size(); ++i) name += "+" + programs[i];
    selectProgram({name, mDefaultVertexShader, false, programs});
}

void Renderer::beginStage(int stage) {
    if (stage < 0 || static_cast<size_t>(stage) >= mStageUniforms.size()) {
        zr::logError("Stage %d of a fused pass of %zu", stage, mStageUniforms.size());
        return;
    }
    storeStageUniforms();
    mStage = stage;
    mUniforms = mStageUniforms[static_cast<size_t>(stage)];
}

void Renderer::storeStageUniforms() {
    if (mStage >= 0) mStageUniforms[static_cast<size_t>(mStage)] = mUniforms;
}

void Renderer::noteNamedUniform(std::string_view shader, std::string_view name, bool vertexStage) {
    const std::string& selected = vertexStage ? mProgram.vertexShader
                                  : mStage >= 0  ? mProgram.stages[static_cast<size_t>(mStage)]
                                                 : mProgram.program;
    // A program with a constant ("gblur@6") has the slots of its file.
    if (shader != std::string_view(selected).substr(0, selected.find('@')))
        zr::logError("Uniform %.*s of %.*s set while %s is selected", static_cast<int>(name.size()), name.data(),
                     static_cast<int>(shader.size()), shader.data(), selected.c_str());
    mNamedUniformsSet.push_back(name);
}

float* Renderer::floatComponents(UniformKind kind) {
    switch (kind) {
    case UniformKind::VertexFloat:
        return mUniforms.vfloats;
    case UniformKind::Vec3:
        return mUniforms.fvec3;
    case UniformKind::Vec4:
        return mUniforms.fvec4;
    case UniformKind::Float:
    // write stores Int values without calling this, so the case is here only to complete the
    // switch.
    case UniformKind::Int:
        break;
    }
    return mUniforms.floats;
}

void Renderer::setColor(Vec4Slot slot, uint32_t argb) {
    set(slot, static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
        static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f);
}

void Renderer::bindTexture(int index, int slot) {
    if (mStage >= 0 && slot > 0) {
        if (slot > 1) {
            zr::logError("Stage %d of a fused pass binds texture slot %d; a stage has slot 1 only", mStage, slot);
            return;
        }
        slot = fusedTextureUnit(mStage);
    }
    mCurrentTextures[slot] = index;
}

void Renderer::setVec3Uniform(float x, float y, float z) {
    mUniforms.fvec3[0] = x;
    mUniforms.fvec3[1] = y;
    mUniforms.fvec3[2] = z;
}

void Renderer::setVec4Uniform(float x, float y, float z, float w) {
    mUniforms.fvec4[0] = x;
    mUniforms.fvec4[1] = y;
    mUniforms.fvec4[2] = z;
    mUniforms.fvec4[3] = w;
}

void Renderer::setSizeUniforms(ZrSize size) {
    mUniforms.width = static_cast<float>(size.width);
    mUniforms.height = static_cast<float>(size.height);
}

void Renderer::setColorUniform(uint32_t argb) {
    // 0xFF804000 becomes r 128/255 (about 0.50), g 64/255 (about 0.25), b 0 and a 1: alpha is the
    // top byte but goes last.
    setVec4Uniform(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                   static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                   static_cast<float>(argb & 0xFF) / 255.0f,
                   static_cast<float>((argb >> 24) & 0xFF) / 255.0f);
}

void Renderer::renderToTexture(int index, bool sync) {
    if (!textureExists(index)) return;
    storeStageUniforms();
    gpuTexturePass(index, sync);
}

bool Renderer::renderBandToTexture(int index, int firstRow, ZrSize whole) {
    if (!textureExists(index)) return false;
    const TextureDesc& target = mTextures.at(index);
    if (target.is3d || target.width != whole.width || firstRow < 0 || target.height > whole.height - firstRow)
        return false;
    // Offscreen passes put the quad's top (v = 0) at the target's row 0; the band's row 0 is the
    // whole's firstRow, so the quad's top lies firstRow rows above the band and its bottom
    // whole.height - firstRow rows below the band's top, in the band's own units.
    const VertexData kept = mVertexData;
    const double rows = target.height;
    const float top = static_cast<float>(1 + 2.0 * firstRow / rows);
    const float bottom = static_cast<float>(1 - 2.0 * (whole.height - firstRow) / rows);
    mVertexData = {
        1, bottom, 1, 1,  //
        -1, bottom, 0, 1, //
        -1, top, 0, 0,    //
        1, bottom, 1, 1,  //
        -1, top, 0, 0,    //
        1, top, 1, 0,
    };
    renderToTexture(index, false);
    mVertexData = kept;
    return true;
}

bool Renderer::beginScreenRender() {
    if (!hasLayer()) return false;
    if (!gpuBeginScreenFrame()) {
        zr::writeLogLine(zr::formatText("E %s: Failed to get next drawable", "Renderer"));
        return false;
    }
    mPassCount = 0;
    // Set only once the backend has a drawable. If that fails after a finished frame, the flag
    // stays false and the passes and the end that follow do nothing.
    mInScreenFrame = true;
    return true;
}

void Renderer::screenRenderPass() {
    // At most kBuffersInFlight passes go into one frame: with five counted, a sixth is dropped
    // without a log line.
    if (!mInScreenFrame || mPassCount >= kBuffersInFlight) return;
    gpuScreenPass();
    ++mPassCount;
}

void Renderer::endScreenRender() {
    if (!mInScreenFrame) return;
    gpuEndScreenFrame(mPassCount);
    mInScreenFrame = false;
}

int Renderer::firstFreeTemporaryIndex() const {
    int index = kFirstTemporaryTexture;
    // The map is ordered, so the first key that differs from the running index marks a gap: with
    // 100, 101 and 103 in use the result is 102. A released index is handed out again, so a stale
    // copy of it may name another texture.
    for (auto it = mTextures.lower_bound(kFirstTemporaryTexture); it != mTextures.end(); ++it) {
        if (it->first != index) break;
        ++index;
    }
    return index;
}

}  // namespace gpu
