/*
 * Keeps a ring of textures that stand in for a window's drawables. nextDrawable hands one out,
 * present records which one was finished and takes over its fence, and lastFrame waits on that
 * fence before copying the texture back. The constructor, destructor and lastFrame reach GL
 * through mQueue.sync, while nextDrawable and present touch the same members directly and so must
 * already run on that queue.
 */
#include "gpu/OffscreenLayer.h"

#include <epoxy/gl.h>

#include <opencv2/core.hpp>

#include "gpu/GlSync.h"

namespace gpu {

OffscreenLayer::OffscreenLayer(zr::SerialQueue& queue, ZrSize size) : mQueue(queue), mSize(size) {
    mQueue.sync([this] {
        glActiveTexture(GL_TEXTURE0);
        glGenTextures(kDrawableCount, mTextures.data());
        for (GLuint texture : mTextures) {
            glBindTexture(GL_TEXTURE_2D, texture);
            // Only mip level 0 is allocated and GL's default minifying filter expects mipmaps, so
            // without this the texture would be incomplete when sampled.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, mSize.width, mSize.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    });
}

OffscreenLayer::~OffscreenLayer() {
    mQueue.sync([this] {
        if (mLastFence) glDeleteSync(mLastFence);
        glDeleteTextures(kDrawableCount, mTextures.data());
    });
}

std::optional<GlDrawable> OffscreenLayer::nextDrawable() {
    if (!mAvailable || mSize.width <= 0 || mSize.height <= 0) return std::nullopt;
    // Never the one on show: a consumer may still be reading it.
    if (mNext == mLastPresented) mNext = (mNext + 1) % kDrawableCount;
    // With 0 on show and 1 and 2 handed out but not presented, mNext is back at 0; the check above
    // moves it to 1, and 2 is left for the following call.
    GlDrawable drawable{mTextures[mNext], mNext};
    mNext = (mNext + 1) % kDrawableCount;
    return drawable;
}

void OffscreenLayer::present(const GlDrawable& drawable, GlFence fence) {
    if (mLastFence) glDeleteSync(mLastFence);
    mLastFence = fence;
    mLastPresented = drawable.id;
    ++mPresentedFrames;
}

cv::Mat OffscreenLayer::lastFrame() {
    return mQueue.sync([this] {
        cv::Mat frame;
        if (mLastPresented < 0) return frame;
        waitForFence(mLastFence);
        frame.create(mSize.height, mSize.width, CV_8UC4);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, mTextures[mLastPresented]);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.data);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The drawable's row 0 is the picture's bottom row.
        cv::flip(frame, frame, 0);
        return frame;
    });
}

}  // namespace gpu
