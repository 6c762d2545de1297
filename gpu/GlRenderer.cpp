#include "gpu/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/ZrLog.h"
#include "gpu/FusedProgram.h"
#include "gpu/GlSync.h"
#include "gpu/ShaderLibrary.h"
#include "gpu/UniformSlots.h"

namespace gpu {

namespace {

// GLSL accepts nothing but comments and white space before #version, so this goes ahead of every
// header.
constexpr const char* kVersion = "#version 330 core\n";

// The programs' own main functions run inside these, which add what is the renderer's business
// rather than the program's: the y flip of off-screen passes and the red/blue swap of the output.
constexpr const char* kVertexEpilogue = R"(
#undef main
uniform float zrFlipY;
void main() {
    zrShaderMain();
    gl_Position.y *= zrFlipY;
}
)";
// A pass into a 4-channel target stores blue in the r channel. Red (1, 0, 0, 1) is written as (0,
// 0, 1, 1), and the sampling swizzle turns it back into red.
constexpr const char* kFragmentEpilogue = R"(
#undef main
uniform bool zrSwapOutput;
void main() {
    zrShaderMain();
    if (zrSwapOutput) fragColor = fragColor.bgra;
}
)";

// The shader's own file line numbers in compiler logs.
std::string wrappedSource(const std::string& headers, const std::string& body, const char* epilogue) {
    // The define renames the body's main to zrShaderMain; the epilogue undefines it and supplies
    // the real main. The define has to come before the body and the epilogue after it.
    return std::string(kVersion) + headers + "#define main zrShaderMain\n#line 1\n" + body + epilogue;
}

// Compiler logs span lines and one error can cascade into pages; the log takes one line per
// message, and its start names the first error.
std::string oneLine(std::string text) {
    constexpr size_t kLongest = 400;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    if (text.size() > kLongest) text = text.substr(0, kLongest) + " ...";
    return text;
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL reports length 0 when there is no log, so at least one byte is kept. The terminating NUL
    // that GL counts in the length is stripped by oneLine.
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return oneLine(log);
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return oneLine(log);
}

// Returns a shader the caller must delete, or 0 with error filled in and nothing left to delete.
GLuint compile(GLenum stage, const std::string& source, const std::string& fileName, std::string& error) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    error = fileName + ": " + shaderLog(shader);
    glDeleteShader(shader);
    return 0;
}

// (R, G, B, A) of 0xAARRGGBB in 0..1.
std::array<float, 4> colorComponents(uint32_t argb) {
    // For example, 0xFF336699 gives (0.2, 0.4, 0.6, 1.0): 0x33 is 51, and 51 / 255 is 0.2.
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f};
}

}  // namespace

// Waits for the GL objects to exist, so the renderer is usable as soon as construction returns.
GlRenderer::GlRenderer(zr::SerialQueue& queue) : mQueue(queue) {
    mQueue.sync([this] { createGlObjects(); });
}

GlRenderer::~GlRenderer() {
    mQueue.sync([this] { releaseGlObjects(); });
}

void GlRenderer::createGlObjects() {
    mBinaries = ProgramBinaryCache::forCurrentContext();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &mMaxTextureSize);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &mMax3dTextureSize);
    glGenVertexArrays(kBuffersInFlight, mVertexArrays.data());
    glGenBuffers(kBuffersInFlight, mVertexBuffers.data());
    glGenBuffers(kBuffersInFlight, mUniformBuffers.data());
    for (int i = 0; i < kBuffersInFlight; ++i) {
        glBindVertexArray(mVertexArrays[i]);
        glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffers[i]);
        glBufferData(GL_ARRAY_BUFFER, sizeof(VertexData), nullptr, GL_STREAM_DRAW);
        constexpr GLsizei kStride = 4 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(2 * sizeof(float)));
        glBindBuffer(GL_UNIFORM_BUFFER, mUniformBuffers[i]);
        // Room for a fused pass's blocks, one per stage; other passes use the first.
        glBufferData(GL_UNIFORM_BUFFER, sizeof(UniformBlock) * kMaxFusedStages, nullptr, GL_STREAM_DRAW);
    }
    glBindVertexArray(0);
    glGenFramebuffers(1, &mScreenFramebuffer);
    glGenSamplers(1, &mNearestSampler);
    glSamplerParameteri(mNearestSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(mNearestSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(mNearestSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(mNearestSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Exact copies need none of these.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DITHER);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
}

void GlRenderer::releaseGlObjects() {
    for (GlFence& fence : mFences) {
        if (fence) glDeleteSync(fence);
        fence = nullptr;
    }
    for (auto& [key, program] : mPrograms)
        if (program.program) glDeleteProgram(program.program);
    mPrograms.clear();
    mCurrentProgram = nullptr;
    for (auto& [index, texture] : mGlTextures) deleteTexture(texture);
    mGlTextures.clear();
    for (GlTexture& texture : mSpareTextures) deleteTexture(texture);
    mSpareTextures.clear();
    mSpareBytes = 0;
    glDeleteFramebuffers(1, &mScreenFramebuffer);
    glDeleteSamplers(1, &mNearestSampler);
    glDeleteBuffers(kBuffersInFlight, mUniformBuffers.data());
    glDeleteBuffers(kBuffersInFlight, mVertexBuffers.data());
    glDeleteVertexArrays(kBuffersInFlight, mVertexArrays.data());
}

// Binds a texture to a unit and records it in mUnits; target 0 with texture 0 empties the unit.
// The unit stays active afterwards, so texture calls that follow a bind to unit 0 act on that
// texture.
void GlRenderer::bindTexture(int unit, unsigned int target, unsigned int texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    UnitBinding& bound = mUnits[unit];
    // A unit has separate 2D and 3D binding points, so binding one kind would leave the other
    // kind's old texture attached.
    if (bound.texture && bound.target != target) glBindTexture(bound.target, 0);
    if (target) glBindTexture(target, texture);
    bound = {texture, target};
}

bool GlRenderer::GlTexture::sameFormat(const TextureDesc& desc) const {
    return target == (desc.is3d ? GL_TEXTURE_3D : GL_TEXTURE_2D) && channels == desc.channels &&
           width == desc.width && height == desc.height && depth == desc.depth;
}

void GlRenderer::deleteTexture(GlTexture& texture) {
    // GL unbinds a deleted texture from the current context, and may hand its name out again, so
    // the records of it are cleared too.
    for (UnitBinding& unit : mUnits)
        if (texture.texture && unit.texture == texture.texture) unit = {};
    if (texture.framebuffer) glDeleteFramebuffers(1, &texture.framebuffer);
    if (texture.texture) glDeleteTextures(1, &texture.texture);
    texture.framebuffer = 0;
    texture.texture = 0;
}

bool GlRenderer::reuseSpareTexture(GlTexture& texture, const TextureDesc& desc) {
    for (auto spare = mSpareTextures.begin(); spare != mSpareTextures.end(); ++spare) {
        if (!spare->sameFormat(desc)) continue;
        // The copy takes the framebuffer along with the texture. The spare entry is erased without
        // deleting anything, so the slot becomes the one owner of both names.
        texture = *spare;
        mSpareBytes -= spare->bytes();
        mSpareTextures.erase(spare);
        return true;
    }
    return false;
}

void GlRenderer::keepSpareTexture(const GlTexture& texture) {
    mSpareTextures.push_back(texture);
    mSpareBytes += texture.bytes();
    // The oldest go first. Four 4000x3000 RGBA textures are 192,000,000 bytes, above the limit of
    // 167,772,160, so one is deleted and 144,000,000 remain. A single texture over the limit
    // stays.
    while (mSpareBytes > kSpareTextureBytes && mSpareTextures.size() > 1) {
        mSpareBytes -= mSpareTextures.front().bytes();
        deleteTexture(mSpareTextures.front());
        mSpareTextures.pop_front();
    }
}

void GlRenderer::gpuCreateTexture(int index, const TextureDesc& desc, const void* pixels) {
    // The slot is made before anything can fail; a texture name of 0 in it marks a failure for the
    // later calls.
    GlTexture& texture = mGlTextures[index];
    if (reuseSpareTexture(texture, desc)) {
        // Without pixels a reused texture still shows its former picture, so the caller must draw
        // or upload before reading it.
        if (pixels) gpuUploadTexture(index, desc, pixels);
        return;
    }
    texture.channels = desc.channels;
    texture.width = desc.width;
    texture.height = desc.height;
    texture.depth = desc.depth;
    texture.target = desc.is3d ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    int limit = desc.is3d ? mMax3dTextureSize : mMaxTextureSize;
    // A 2D texture must have depth 1, while the 3D limit applies to all three sides.
    if (desc.width <= 0 || desc.height <= 0 || desc.depth <= 0 || desc.width > limit || desc.height > limit ||
        desc.depth > (desc.is3d ? limit : 1)) {
        zr::logError("Unable to create texture %d of %dx%dx%d", index, desc.width, desc.height, desc.depth);
        return;
    }
    glGenTextures(1, &texture.texture);
    bindTexture(0, texture.target, texture.texture);
    GLenum target = texture.target;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    bool fourChannels = desc.channels == 4;
    // With bytes B=10, G=20, R=30 in memory, the r channel holds 10; the swizzle makes a shader's
    // red come from the b channel, 30. One-channel textures need no exchange.
    if (fourChannels) {
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_RED);
    }
    GLint internalFormat = fourChannels ? GL_RGBA8 : GL_R8;
    GLenum format = fourChannels ? GL_RGBA : GL_RED;
    // Rows are tightly packed. At GL's default alignment of 4, a one-channel row 5 pixels wide
    // would be read as 8 bytes, skewing the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (desc.is3d) {
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glTexImage3D(target, 0, internalFormat, desc.width, desc.height, desc.depth, 0, format, GL_UNSIGNED_BYTE,
                     pixels);
    } else {
        glTexImage2D(target, 0, internalFormat, desc.width, desc.height, 0, format, GL_UNSIGNED_BYTE, pixels);
    }
    if (glGetError() != GL_NO_ERROR) {
        zr::logError("Unable to create texture %d of %dx%dx%d", index, desc.width, desc.height, desc.depth);
        // Emptying the unit first keeps mUnits from remembering a name that is about to be
        // deleted.
        bindTexture(0, 0, 0);
        glDeleteTextures(1, &texture.texture);
        texture.texture = 0;
    }
}

void GlRenderer::gpuReleaseTexture(int index) {
    auto found = mGlTextures.find(index);
    if (found == mGlTextures.end()) return;
    GlTexture& texture = found->second;
    // The spare list takes a copy of the GL names, so erasing the slot frees nothing in GL. A slot
    // whose texture was never made has nothing to keep.
    if (texture.texture) keepSpareTexture(texture);
    mGlTextures.erase(found);
}

// Replaces the whole texture, so bytes must hold width * height * depth * channels bytes without
// row padding.
void GlRenderer::gpuUploadTexture(int index, const TextureDesc& desc, const void* bytes) {
    auto found = mGlTextures.find(index);
    if (found == mGlTextures.end() || !found->second.texture) return;
    const GlTexture& texture = found->second;
    bindTexture(0, texture.target, texture.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = desc.channels == 4 ? GL_RGBA : GL_RED;
    if (desc.is3d)
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, desc.width, desc.height, desc.depth, format, GL_UNSIGNED_BYTE,
                        bytes);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc.width, desc.height, format, GL_UNSIGNED_BYTE, bytes);
}

void GlRenderer::gpuUploadRows(int index, const TextureDesc& desc, int firstRow, int rows, const void* bytes) {
    auto found = mGlTextures.find(index);
    if (found == mGlTextures.end() || !found->second.texture) return;
    bindTexture(0, found->second.target, found->second.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, desc.width, rows, desc.channels == 4 ? GL_RGBA : GL_RED,
                    GL_UNSIGNED_BYTE, bytes);
}

// Makes the framebuffer on first use and keeps it with the texture. It returns 0 for 3D textures
// and failed slots, which callers take as "skip". Making one changes the framebuffer binding, so
// callers bind what they need afterwards.
unsigned int GlRenderer::framebufferFor(GlTexture& texture) {
    if (texture.framebuffer || !texture.texture || texture.target != GL_TEXTURE_2D) return texture.framebuffer;
    glGenFramebuffers(1, &texture.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, texture.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &texture.framebuffer);
        texture.framebuffer = 0;
    }
    return texture.framebuffer;
}

// The destination receives four bytes per pixel: 10 rows of a texture 100 wide fill 4000 bytes.
// The caller keeps firstRow + rows within the height.
bool GlRenderer::gpuReadTexture(int index, const TextureDesc& desc, int firstRow, int rows, void* destination) {
    auto found = mGlTextures.find(index);
    if (found == mGlTextures.end()) return false;
    GLuint framebuffer = framebufferFor(found->second);
    if (!framebuffer) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Row 0 is the image's top row and the framebuffer's first, so a band is read as it lies.
    glReadPixels(0, firstRow, desc.width, rows, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    return glGetError() == GL_NO_ERROR;
}

GlRenderer::GlProgram GlRenderer::buildProgram(const std::string& key, const Program& program) {
    ++mProgramBuilds;
    std::string vertexFile = program.vertexShader + ".vert";
    std::string fragmentFile = ShaderLibrary::programFile(program.program);
    std::optional<std::string> vertexBody = ShaderLibrary::find(vertexFile);
    std::optional<std::string> common = ShaderLibrary::find("common.glsl");
    std::optional<std::string> vertexCommon = ShaderLibrary::find("vertex_common.glsl");
    std::optional<std::string> fragmentCommon = ShaderLibrary::find("fragment_common.glsl");
    auto failed = [&key](const std::string& why) {
        zr::logError("Unable to build GPU program %s: %s", key.c_str(), why.c_str());
        return GlProgram{};
    };
    if (!vertexBody) return failed("no shader " + vertexFile);

    std::string error;
    std::string fragmentSource;
    if (program.stages.empty()) {
        std::optional<std::string> fragmentBody = ShaderLibrary::find(fragmentFile);
        if (!fragmentBody) return failed("no shader " + fragmentFile);
        std::optional<std::string> constant = ShaderLibrary::programConstantDefine(program.program);
        if (!constant) return failed("the constant after '@' is not a number");
        fragmentSource = wrappedSource(*common + *fragmentCommon + uniformDefines(fragmentFile) + *constant,
                                       *fragmentBody, kFragmentEpilogue);
    } else {
        std::optional<std::string> fused = FusedProgram::fragmentSource(program.stages, "zrShaderMain", error);
        if (!fused) return failed(error);
        fragmentSource = std::string(kVersion) + *common + *fragmentCommon + *fused + kFragmentEpilogue;
    }
    const std::string vertexSource =
        wrappedSource(*common + *vertexCommon + uniformDefines(vertexFile), *vertexBody, kVertexEpilogue);
    // The block bindings and sampler units are set on every program, kept or not.
    auto ready = [this, &program](GLuint id) {
        GlProgram built;
        built.program = id;
        built.perPixel = !program.stages.empty() ||
                         (program.vertexShader == defaultVertexShader() && !program.blending &&
                          FusedProgram::exposesStageFunction(program.program));
        for (const char* blockName : {"Uniforms", "ZrStageUniforms"}) {
            GLuint block = glGetUniformBlockIndex(id, blockName);
            if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, 0);
        }
        glUseProgram(id);
        for (int unit = 0; unit < kTextureUnits; ++unit) {
            std::string sampler = "tex" + std::to_string(unit);
            GLint location = glGetUniformLocation(id, sampler.c_str());
            if (location >= 0) glUniform1i(location, unit);
        }
        built.flipLocation = glGetUniformLocation(id, "zrFlipY");
        built.swapLocation = glGetUniformLocation(id, "zrSwapOutput");
        return built;
    };
    if (GLuint kept = mBinaries ? mBinaries->load(vertexSource, fragmentSource) : 0) {
        ++mProgramsFromCache;
        return ready(kept);
    }

    GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource, vertexFile, error);
    if (!vertex) return failed(error);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource, fragmentFile, error);
    if (!fragment) {
        glDeleteShader(vertex);
        return failed(error);
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    if (mBinaries) mBinaries->prepareForKeeping(id);
    glLinkProgram(id);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::string log = programLog(id);
        glDeleteProgram(id);
        return failed("link: " + log);
    }
    if (mBinaries) mBinaries->keep(id, vertexSource, fragmentSource);
    return ready(id);
}

void GlRenderer::gpuSelectProgram(const std::string& key, const Program& program) {
    auto found = mPrograms.find(key);
    // A failed build is stored as well, so it is neither retried nor logged again for that key.
    // Map entries do not move when others are added, which keeps mCurrentProgram valid.
    if (found == mPrograms.end()) found = mPrograms.emplace(key, buildProgram(key, program)).first;
    mCurrentProgram = &found->second;
}

void GlRenderer::drawPass(unsigned int framebuffer, int width, int height, bool offscreen, bool swapOutput) {
    mBufferIndex = (mBufferIndex + 1) % kBuffersInFlight;
    GlFence& fence = mFences[mBufferIndex];
    waitForFence(fence);
    if (fence) glDeleteSync(fence);

    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffers[mBufferIndex]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(VertexData), vertexData().data());
    glBindBuffer(GL_UNIFORM_BUFFER, mUniformBuffers[mBufferIndex]);
    const std::vector<UniformBlock>& stages = stageUniforms();
    if (stages.empty())
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(UniformBlock), &uniforms());
    else
        glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(UniformBlock) * stages.size()),
                        stages.data());
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, mUniformBuffers[mBufferIndex]);
    glBindVertexArray(mVertexArrays[mBufferIndex]);

    glUseProgram(mCurrentProgram->program);
    glUniform1f(mCurrentProgram->flipLocation, offscreen ? -1.0f : 1.0f);
    glUniform1i(mCurrentProgram->swapLocation, swapOutput ? 1 : 0);
    std::array<UnitBinding, kTextureUnits> wanted{};
    int inputWidth = 0;
    for (const auto& [unit, index] : currentTextures()) {
        if (unit < 0 || unit >= kTextureUnits) continue;
        auto found = mGlTextures.find(index);
        if (found == mGlTextures.end() || !found->second.texture) continue;
        wanted[unit] = {found->second.texture, found->second.target};
        if (unit == 0) inputWidth = found->second.width;
    }
    // Bound every pass: whoever else shares the context (a layer, the toolkit) may have changed
    // the units since.
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        if (wanted[unit].texture || mUnits[unit].texture)
            bindTexture(unit, wanted[unit].target, wanted[unit].texture);
    }
    const bool nearestInput = mCurrentProgram->perPixel && offscreen && inputWidth == width;
    if (nearestInput) glBindSampler(0, mNearestSampler);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    if (blendingEnabled()) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
        std::array<float, 4> clear = colorComponents(clearColor());
        if (swapOutput) std::swap(clear[0], clear[2]);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // Whoever draws next on this context expects the texture's own filter on unit 0.
    if (nearestInput) glBindSampler(0, 0);
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    mWorkPending = true;
}

void GlRenderer::gpuTexturePass(int index, bool sync) {
    if (!mCurrentProgram || !mCurrentProgram->program) return;
    auto found = mGlTextures.find(index);
    if (found == mGlTextures.end()) return;
    GlTexture& target = found->second;
    GLuint framebuffer = framebufferFor(target);
    if (!framebuffer) return;
    // One-channel targets are not swapped: they store only the r output, and a swap would put blue
    // there.
    drawPass(framebuffer, target.width, target.height, true, target.channels == 4);
    if (sync) finish();
}

void GlRenderer::gpuCopyTexture(int src, int x, int y, ZrSize size, int dst, CopyMirror mirror) {
    auto from = mGlTextures.find(src);
    auto to = mGlTextures.find(dst);
    if (from == mGlTextures.end() || to == mGlTextures.end()) return;
    GLuint read = framebufferFor(from->second);
    GLuint draw = framebufferFor(to->second);
    if (!read || !draw) return;
    // Takes a buffer pair's turn like a pass, so that finish() waits for the copy too.
    mBufferIndex = (mBufferIndex + 1) % kBuffersInFlight;
    GlFence& fence = mFences[mBufferIndex];
    waitForFence(fence);
    if (fence) glDeleteSync(fence);
    // Both textures hold memory's byte order, which a blit moves as it is; rows count from the
    // image's top in both. A destination rectangle given from its far edge mirrors.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    const int left = mirror.leftRight ? size.width : 0;
    const int top = mirror.topBottom ? size.height : 0;
    glBlitFramebuffer(x, y, x + size.width, y + size.height, left, top, size.width - left, size.height - top,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    mWorkPending = true;
}

bool GlRenderer::gpuBeginScreenFrame() {
    if (!mLayer) return false;
    mDrawable = mLayer->nextDrawable();
    if (!mDrawable) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, mScreenFramebuffer);
    // One framebuffer serves all drawables; each frame attaches its own texture.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mDrawable->texture, 0);
    mScreenPassesDrawn = 0;
    return true;
}

void GlRenderer::gpuScreenPass() {
    if (!mDrawable || !mCurrentProgram || !mCurrentProgram->program) return;
    ZrSize size = mLayer->drawableSize();
    drawPass(mScreenFramebuffer, size.width, size.height, false, true);
    ++mScreenPassesDrawn;
}

void GlRenderer::gpuEndScreenFrame(int) {
    if (!mDrawable) return;
    glBindFramebuffer(GL_FRAMEBUFFER, mScreenFramebuffer);
    // Detached before the hand-over, so the renderer's framebuffer no longer refers to a texture
    // the layer now controls.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    // A frame whose passes were all skipped would show a stale drawable.
    if (mScreenPassesDrawn > 0 && mLayer) {
        GlFence fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // A waiting context cannot flush this one's commands; an unflushed fence might never
        // signal for it.
        glFlush();
        mLayer->present(*mDrawable, fence);
    }
    mDrawable.reset();
}

bool GlRenderer::programReady() const { return mCurrentProgram && mCurrentProgram->program; }

void GlRenderer::releaseSpareTextures() {
    for (GlTexture& texture : mSpareTextures) deleteTexture(texture);
    mSpareTextures.clear();
    mSpareBytes = 0;
}

void GlRenderer::finish() {
    if (!mWorkPending || mBufferIndex < 0) return;
    // Fences signal in order within a context, so the newest one covers every earlier pass. It is
    // kept, and drawPass deletes it when the pair comes round again.
    waitForFence(mFences[mBufferIndex]);
    mWorkPending = false;
}

void GlRenderer::flush() {
    if (mWorkPending) glFlush();
}

}  // namespace gpu
