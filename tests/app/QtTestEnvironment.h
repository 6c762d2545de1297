#pragma once

// The Qt side of the application tests: a QApplication on a real X display and the render
// queue's Qt GL context, made once per test program by a GoogleTest environment (link
// QtTestEnvironment.cpp into the test program).
//
// With DISPLAY unset, the environment starts its own Xvfb (picking a free display with
// -displayfd) and stops it at the end; the platform is always xcb. A machine where no display or
// no GL 3.3 core context can be had fails every test that needs them (renderContext() is null).
//
//   TEST(Thing, Works) {
//       ASSERT_TRUE(test::renderContext()) << test::renderContextError();
//       ...
//   }
//
// waitFor(condition, seconds) runs the event loop until the condition holds (false on timeout).

#include <functional>

#include <QString>

class QtRenderContext;

namespace test {

QtRenderContext* renderContext();
QString renderContextError();

bool waitFor(const std::function<bool()>& condition, double seconds = 10);

}  // namespace test
