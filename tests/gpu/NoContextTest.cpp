// Without any GL context, every GPU operation fails cleanly: one error line for the context, no
// renderer, and an engine that renders nothing and says so once per operation. Run in a child process that hides EGL's vendor libraries.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/api/Engine.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"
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
    zr::renderQueue().sync([&] { engine.render(); });
    if (engine.getImage().has_value()) return 4;
    const std::vector<std::string> expected = {"E No renderer for render", "E No renderer for getImage"};
    std::vector<std::string> lines = log.lines();
    if (std::vector<std::string>(lines.begin() + 1, lines.end()) != expected) return 5;
    return 0;
}

TEST(NoContextDeathTest, EveryOperationFailsCleanlyWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runWithoutContext()), testing::ExitedWithCode(0), "");
}

}  // namespace
