/*
 * Blocks the calling thread on a GL fence, one second at a time, until it stops timing out.
 */
#include "gpu/GlSync.h"

#include <epoxy/gl.h>

namespace gpu {

void waitForFence(GlFence fence) {
    if (!fence) return;
    constexpr GLuint64 kSecond = 1000000000;
    GLenum status = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kSecond);
    while (status == GL_TIMEOUT_EXPIRED) status = glClientWaitSync(fence, 0, kSecond);
}

}  // namespace gpu
