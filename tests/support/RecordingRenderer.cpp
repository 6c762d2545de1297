#include "tests/support/RecordingRenderer.h"

#include <algorithm>
#include <cstring>
#include <memory>


namespace test {

// Copies the state held by the base renderer at this moment; it must run inside the pass hook,
// before the engine sets up the next pass.
PassRecord RecordingRenderer::snapshot(int target, bool sync) const {
    PassRecord pass;
    pass.target = target;
    pass.sync = sync;
    pass.pipeline = currentPipeline();
    pass.program = currentProgram().program;
    pass.vertexShader = currentProgram().vertexShader;
    pass.blending = currentProgram().blending;
    pass.textures = currentTextures();
    pass.uniforms = uniforms();
    pass.uniformsSet.assign(namedUniformsSet().begin(), namedUniformsSet().end());
    pass.clearColor = clearColor();
    pass.vertexData = vertexData();
    return pass;
}

void RecordingRenderer::gpuCreateTexture(int index, const gpu::TextureDesc& desc, const void* pixels) {
    Event event(EventKind::CreateTexture, index);
    event.texture = desc;
    event.withPixels = pixels != nullptr;
    mEvents.push_back(event);
    // Creation without pixels stores nothing, so uploadedData returns null for a slot that has had
    // no upload since its release.
    if (pixels) keepUpload(index, desc, pixels);
}

void RecordingRenderer::gpuReleaseTexture(int index) {
    mEvents.emplace_back(EventKind::ReleaseTexture, index);
    mUploads.erase(index);
}

void RecordingRenderer::gpuUploadTexture(int index, const gpu::TextureDesc& desc, const void* bytes) {
    mEvents.emplace_back(EventKind::UploadTexture, index);
    keepUpload(index, desc, bytes);
}

void RecordingRenderer::gpuUploadRows(int index, const gpu::TextureDesc& desc, int firstRow, int rows,
                                      const void* bytes) {
    mEvents.emplace_back(EventKind::UploadTexture, index);
    const size_t rowBytes = static_cast<size_t>(desc.width) * (desc.channels == 1 ? 1 : 4);
    std::vector<uint8_t>& upload = mUploads[index];
    upload.resize(rowBytes * static_cast<size_t>(desc.height));
    const auto* begin = static_cast<const uint8_t*>(bytes);
    std::copy(begin, begin + rowBytes * static_cast<size_t>(rows), upload.begin() + rowBytes * static_cast<size_t>(firstRow));
}

void RecordingRenderer::keepUpload(int index, const gpu::TextureDesc& desc, const void* bytes) {
    // One channel takes one byte per texel and any other count takes four: 4 x 2 x 1 is 8 bytes
    // with one channel, 32 otherwise. The cast comes first so that the product is computed in
    // size_t.
    size_t size = static_cast<size_t>(desc.width) * desc.height * desc.depth * (desc.channels == 1 ? 1 : 4);
    const auto* begin = static_cast<const uint8_t*>(bytes);
    mUploads[index].assign(begin, begin + size);
}

// Reads succeed and return zeros, four bytes per texel for the requested rows, so the caller gets
// defined contents although nothing was drawn. The destination must have room for width * rows * 4
// bytes.
bool RecordingRenderer::gpuReadTexture(int index, const gpu::TextureDesc& desc, int, int rows, void* destination) {
    mEvents.emplace_back(EventKind::ReadTexture, index);
    std::memset(destination, 0, static_cast<size_t>(desc.width) * rows * 4);
    return true;
}

void RecordingRenderer::gpuSelectProgram(const std::string& key, const Program&) {
    Event event(EventKind::SelectProgram);
    event.pipeline = key;
    mEvents.push_back(event);
}

void RecordingRenderer::gpuTexturePass(int index, bool sync) {
    Event event(EventKind::TexturePass, index);
    event.pass = snapshot(index, sync);
    mEvents.push_back(event);
}

void RecordingRenderer::gpuCopyTexture(int src, int x, int y, ZrSize, int dst, gpu::CopyMirror mirror) {
    Event event(EventKind::CopyTexture, dst);
    event.copySource = src;
    event.copyX = x;
    event.copyY = y;
    event.copyMirror = mirror;
    mEvents.push_back(event);
}

bool RecordingRenderer::gpuBeginScreenFrame() {
    // A refused frame leaves no event, so a test can tell it from a frame that began and had no
    // passes.
    if (!mDrawableAvailable) return false;
    mEvents.emplace_back(EventKind::BeginScreen);
    return true;
}

void RecordingRenderer::gpuScreenPass() {
    Event event(EventKind::ScreenPass);
    // A screen pass has no target texture, hence -1, and its sync flag is recorded as false.
    event.pass = snapshot(-1, false);
    mEvents.push_back(event);
}

void RecordingRenderer::gpuEndScreenFrame(int passCount) {
    Event event(EventKind::EndScreen);
    event.passCount = passCount;
    mEvents.push_back(event);
}

// Picks events by the presence of a snapshot, which just the two pass hooks fill in, so texture
// and screen passes stay interleaved as issued.
std::vector<PassRecord> RecordingRenderer::passes() const {
    std::vector<PassRecord> result;
    for (const Event& event : mEvents)
        if (event.pass) result.push_back(*event.pass);
    return result;
}

std::vector<PassRecord> RecordingRenderer::texturePasses() const {
    std::vector<PassRecord> result;
    // Dereferencing the optional relies on gpuTexturePass storing a snapshot with each event of
    // this kind; screenPasses relies on gpuScreenPass in the same way.
    for (const Event& event : mEvents)
        if (event.kind == EventKind::TexturePass) result.push_back(*event.pass);
    return result;
}

std::vector<PassRecord> RecordingRenderer::screenPasses() const {
    std::vector<PassRecord> result;
    for (const Event& event : mEvents)
        if (event.kind == EventKind::ScreenPass) result.push_back(*event.pass);
    return result;
}

std::vector<std::string> RecordingRenderer::passPrograms() const {
    std::vector<std::string> result;
    for (const PassRecord& pass : passes()) result.push_back(pass.program);
    return result;
}

int RecordingRenderer::count(EventKind kind) const {
    int total = 0;
    for (const Event& event : mEvents) total += event.kind == kind ? 1 : 0;
    return total;
}

// The pointer leads into the stored map: releasing the slot invalidates it, and a new upload to
// the slot changes what it points at. Copy the bytes to compare them across uploads.
const std::vector<uint8_t>* RecordingRenderer::uploadedData(int index) const {
    auto found = mUploads.find(index);
    return found == mUploads.end() ? nullptr : &found->second;
}

}  // namespace test
