#pragma once

// GlLayer: where GlRenderer draws its screen frames (the preview widget, or OffscreenLayer).
//
// One frame: the renderer asks nextDrawable() for a texture to draw into (none when no drawable
// is free; the frame is then skipped), draws its passes into it, and hands it back with
// present(drawable, fence). The fence is a GL sync object placed after the frame's last pass
// and flushed; from then on the layer owns it: a consumer in another context of the share group
// waits on it (glWaitSync) before sampling the texture, and deletes it (glDeleteSync) when done.
// A frame without passes is not presented; its drawable simply becomes free again.
//
// Drawables are GL_TEXTURE_2D textures, internal format GL_RGBA8, of drawableSize() pixels, made
// by the layer in the renderer's share group. Like every texture of the renderer they hold the
// engine's byte order: the r, g, b, a channels store B, G, R, A. Sample them with the red/blue
// swizzle (GL_TEXTURE_SWIZZLE_R = GL_BLUE, GL_TEXTURE_SWIZZLE_B = GL_RED) to get true colours,
// or read them as GL_RGBA into BGRA memory. Row 0 is the picture's bottom row, as in a window's
// framebuffer (screen passes are not flipped).
//
// Every call comes from the render queue's thread, where the renderer's context is current.

#include <optional>

#include "gpu/Renderer.h"

struct __GLsync;

namespace gpu {

using GlFence = __GLsync*;

struct GlDrawable {
    unsigned int texture = 0;  // GL texture name
    int id = 0;                // the layer's own number for it
};

class GlLayer {
public:
    virtual ~GlLayer() = default;

    // Size in pixels of every drawable; a height of 0 means the layer is not laid out yet.
    virtual ZrSize drawableSize() const = 0;
    virtual std::optional<GlDrawable> nextDrawable() = 0;
    virtual void present(const GlDrawable& drawable, GlFence fence) = 0;
};

}  // namespace gpu
