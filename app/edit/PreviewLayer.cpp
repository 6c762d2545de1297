#include "app/edit/PreviewLayer.h"

#include <epoxy/gl.h>

#include "base/ZrLog.h"

namespace {

// A full-target triangle; the drawable's row 0 is the picture's bottom row, like the target's.
// Turned a quarter clockwise, the drawable's top edge lies along the target's right edge.
constexpr const char* kVertexSource = R"(#version 330 core
uniform int quarterTurns;
out vec2 vTexCoord;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    if (quarterTurns == 1)
        vTexCoord = vec2(1.0 - corner.y, corner.x);
    else if (quarterTurns == -1)
        vTexCoord = vec2(corner.y, 1.0 - corner.x);
    else
        vTexCoord = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Drawables keep the engine's byte order (B, G, R, A in r, g, b, a): swap to true colours. The
// display conversion samples its table at the texel centres; values beyond the table's 0..1 come
// from colours outside the display's gamut and are clipped after interpolation (ZrColorLut).
constexpr const char* kFragmentSource = R"(#version 330 core
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D frame;
uniform sampler3D colorLut;
uniform bool convertColors;
uniform float lutScale;
uniform float lutOffset;
void main() {
    vec3 colour = texture(frame, vTexCoord).bgr;
    if (convertColors) colour = texture(colorLut, colour * lutScale + lutOffset).rgb;
    fragColor = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
)";

// Returns 0 on failure, a name GL gives to no shader, so build can test for it.
GLuint compileShader(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    zr::logError("Preview: shader failed: %s", log);
    glDeleteShader(shader);
    return 0;
}

// Takes the fence by reference and nulls it, so a second call on the same field does nothing.
void deleteFence(gpu::GlFence& fence) {
    if (fence) glDeleteSync(fence);
    fence = nullptr;
}

}  // namespace

bool PreviewLayer::Painter::build() {
    if (mProgram != 0) return true;
    if (mFailed) return false;
    GLuint vertex = compileShader(GL_VERTEX_SHADER, kVertexSource);
    GLuint fragment = compileShader(GL_FRAGMENT_SHADER, kFragmentSource);
    GLuint program = 0;
    if (vertex != 0 && fragment != 0) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            zr::logError("Preview: program failed to link");
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);
    if (program == 0) {
        mFailed = true;
        return false;
    }
    mProgram = program;
    glUseProgram(mProgram);
    glUniform1i(glGetUniformLocation(mProgram, "frame"), 0);
    glUniform1i(glGetUniformLocation(mProgram, "colorLut"), 1);
    mQuarterTurnsLocation = glGetUniformLocation(mProgram, "quarterTurns");
    mConvertLocation = glGetUniformLocation(mProgram, "convertColors");
    mLutScaleLocation = glGetUniformLocation(mProgram, "lutScale");
    mLutOffsetLocation = glGetUniformLocation(mProgram, "lutOffset");
    glUseProgram(0);
    glGenVertexArrays(1, &mVertexArray);
    return true;
}

void PreviewLayer::Painter::uploadLut() {
    if (mLut.get() == mUploadedLut) return;
    mUploadedLut = mLut.get();
    if (!mLut) return;
    if (mLutTexture == 0) glGenTextures(1, &mLutTexture);
    glBindTexture(GL_TEXTURE_3D, mLutTexture);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB32F, mLut->size, mLut->size, mLut->size, 0, GL_RGB, GL_FLOAT,
                 mLut->rgb.data());
    glBindTexture(GL_TEXTURE_3D, 0);
}

bool PreviewLayer::Painter::draw(unsigned int texture, unsigned int framebuffer, int width,
                                 int height) {
    if (!build()) return false;
    uploadLut();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(mProgram);
    glUniform1i(mQuarterTurnsLocation, mQuarterTurns);
    const bool convert = mLut != nullptr;
    glUniform1i(mConvertLocation, convert ? 1 : 0);
    if (convert) {
        const float size = static_cast<float>(mLut->size);
        glUniform1f(mLutScaleLocation, (size - 1) / size);
        glUniform1f(mLutOffsetLocation, 0.5f / size);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_3D, mLutTexture);
    }
    glBindVertexArray(mVertexArray);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (convert) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_3D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    glBindVertexArray(0);
    glUseProgram(0);
    return true;
}

void PreviewLayer::Painter::release() {
    if (mProgram != 0) glDeleteProgram(mProgram);
    if (mVertexArray != 0) glDeleteVertexArrays(1, &mVertexArray);
    if (mLutTexture != 0) glDeleteTextures(1, &mLutTexture);
    mProgram = 0;
    mVertexArray = 0;
    mLutTexture = 0;
    mUploadedLut = nullptr;
}

void PreviewLayer::Painter::clear(unsigned int framebuffer, const QColor& colour) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // glClear is limited by the scissor box, so a leftover one would clear just a part.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
    glClear(GL_COLOR_BUFFER_BIT);
}

void PreviewLayer::setDrawableSize(ZrSize size) {
    std::lock_guard lock(mMutex);
    mSize = size;
}

void PreviewLayer::setPaintRequest(std::function<void()> request) {
    std::lock_guard lock(mMutex);
    mPaintRequest = std::move(request);
}

ZrSize PreviewLayer::drawableSize() const {
    std::lock_guard lock(mMutex);
    return mSize;
}

uint64_t PreviewLayer::presentedFrames() const {
    std::lock_guard lock(mMutex);
    return mPresented;
}

std::optional<gpu::GlDrawable> PreviewLayer::nextDrawable() {
    int index = -1;
    ZrSize size;
    gpu::GlFence read = nullptr;
    gpu::GlFence dropped = nullptr;
    {
        std::lock_guard lock(mMutex);
        // Copied under the lock so that the texture made below has one consistent size, even if
        // the GUI thread sets another meanwhile.
        size = mSize;
        // The renderer draws one frame at a time: a drawable still being drawn belongs to a
        // frame that was not presented (it had no pass), and is free again.
        for (Drawable& drawable : mDrawables)
            if (drawable.state == State::drawing) drawable.state = State::free;
        if (size.width <= 0 || size.height <= 0) return std::nullopt;
        for (int i = 0; i < kDrawableCount && index < 0; ++i)
            if (mDrawables[i].state == State::free) index = i;
        // All taken: draw over the frame that waits to be shown, it is about to be stale.
        for (int i = 0; i < kDrawableCount && index < 0; ++i)
            if (mDrawables[i].state == State::presented) index = i;
        if (index < 0) return std::nullopt;
        Drawable& drawable = mDrawables[index];
        drawable.state = State::drawing;
        drawable.frame = FrameInfo{};
        drawable.frame.taken = Clock::now();
        read = drawable.read;
        dropped = drawable.drawn;
        drawable.read = nullptr;
        drawable.drawn = nullptr;
    }
    deleteFence(dropped);
    if (read) {
        // Makes the GPU finish the widget's last reading before the new frame overwrites this
        // texture. Deleting the fence at once is allowed, since GL keeps it until the wait is
        // over.
        glWaitSync(read, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(read);
    }
    Drawable& drawable = mDrawables[index];
    // Textures are remade one by one as they are taken. After a change from 800x600 to 1000x700,
    // the frame on show keeps its 800x600 texture until its drawable comes round again.
    if (drawable.texture == 0 || drawable.size != size) {
        if (drawable.texture != 0) glDeleteTextures(1, &drawable.texture);
        glGenTextures(1, &drawable.texture);
        glBindTexture(GL_TEXTURE_2D, drawable.texture);
        // The texture has no mipmaps, and GL's default minifying filter would need them.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        drawable.size = size;
    }
    return gpu::GlDrawable{drawable.texture, index};
}

// Takes over the fence in either case: it is stored with the drawable or deleted here.
void PreviewLayer::present(const gpu::GlDrawable& presented, gpu::GlFence fence) {
    std::function<void()> request;
    gpu::GlFence superseded = nullptr;
    {
        std::lock_guard lock(mMutex);
        // An id that is no longer being drawn, for example after releaseGl has reset the
        // drawables, is dropped without a count or a paint request.
        if (presented.id < 0 || presented.id >= kDrawableCount ||
            mDrawables[presented.id].state != State::drawing) {
            superseded = fence;
        } else {
            // A frame still waiting gives way to this one. If frames 5 and 6 arrive between two
            // paints, 5 becomes free again and the widget goes from 4 to 6.
            for (Drawable& other : mDrawables) {
                if (other.state != State::presented) continue;
                other.state = State::free;
                superseded = other.drawn;
                other.drawn = nullptr;
            }
            Drawable& drawable = mDrawables[presented.id];
            drawable.state = State::presented;
            drawable.drawn = fence;
            drawable.frame.sequence = ++mPresented;
            drawable.frame.presented = Clock::now();
            request = mPaintRequest;
        }
    }
    deleteFence(superseded);
    // Called on a copy after the lock is gone: the mutex is not recursive, so a request that came
    // back into the layer would otherwise deadlock.
    if (request) request();
}

// Resetting each drawable also frees its state, so paint returns false until a new frame is
// presented. The size and the frame count survive, and sequence numbers carry on from there.
void PreviewLayer::releaseGl() {
    std::lock_guard lock(mMutex);
    for (Drawable& drawable : mDrawables) {
        deleteFence(drawable.drawn);
        deleteFence(drawable.read);
        if (drawable.texture != 0) glDeleteTextures(1, &drawable.texture);
        drawable = Drawable{};
    }
}

bool PreviewLayer::paint(Painter& painter, unsigned int framebuffer, int width, int height,
                         FrameInfo* shown, bool* newFrame) {
    int index = -1;
    gpu::GlFence drawn = nullptr;
    gpu::GlFence previousRead = nullptr;
    unsigned int texture = 0;
    *newFrame = false;
    {
        std::lock_guard lock(mMutex);
        int presented = -1;
        for (int i = 0; i < kDrawableCount; ++i) {
            if (mDrawables[i].state == State::presented) presented = i;
            if (mDrawables[i].state == State::shown) index = i;
        }
        if (presented >= 0) {
            // The replaced drawable keeps its read fence, which nextDrawable waits on before the
            // texture is drawn into again.
            if (index >= 0) mDrawables[index].state = State::free;
            index = presented;
            Drawable& drawable = mDrawables[index];
            drawable.state = State::shown;
            drawn = drawable.drawn;
            // Taken out of the drawable, so a repaint of the same frame does not wait a second
            // time.
            drawable.drawn = nullptr;
            *newFrame = true;
        }
        if (index < 0) return false;
        texture = mDrawables[index].texture;
    }
    if (drawn) {
        glWaitSync(drawn, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(drawn);
    }
    if (!painter.draw(texture, framebuffer, width, height)) return false;
    gpu::GlFence read = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The render queue waits on this fence from another context; unless it is flushed here, that
    // wait might never end.
    glFlush();
    {
        std::lock_guard lock(mMutex);
        Drawable& drawable = mDrawables[index];
        // On a repaint the new fence replaces the old one, which is enough: it comes later in the
        // same command stream and so covers the earlier reading too.
        previousRead = drawable.read;
        drawable.read = read;
        // Set for a new frame only, so repaints keep the time of the first showing.
        if (*newFrame) drawable.frame.shown = Clock::now();
        *shown = drawable.frame;
    }
    deleteFence(previousRead);
    return true;
}
