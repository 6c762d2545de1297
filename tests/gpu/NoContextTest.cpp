// Without any GL context, every GPU operation fails cleanly: one error line, no renderer, and
// an engine that renders nothing. Run in a child process that hides EGL's vendor libraries.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Engine.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"
#include "gpu/ZrRenderer.h"
#include "tests/support/LogCapture.h"

namespace {

// The child's exit code says which expectation failed (0: all held).
int runWithoutContext() {
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
    test::LogCapture log;
    if (gpu::installHeadlessRenderer()) return 1;
    if (RendererHolder::createRenderer() != nullptr || !RendererHolder::isReleased()) return 2;
    if (log.lines().size() != 1 || log.lines()[0].rfind("E Unable to create the GL context: ", 0) != 0) return 3;
    Engine engine;
    zr::renderQueue().sync([&] {
        engine.render();
        ZrRenderer renderer;
        renderer.createTexture(0, {4, 4}, true);
        renderer.useProgram("blit", std::nullopt, false);
        renderer.renderToTexture(0, true);
    });
    if (engine.getImage().has_value()) return 4;
    if (log.lines().size() != 1) return 5;
    return 0;
}

TEST(NoContextDeathTest, EveryOperationFailsCleanlyWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runWithoutContext()), testing::ExitedWithCode(0), "");
}

}  // namespace
