#pragma once

// What the window benchmarks share: a display (Xvfb when there is none), the Qt application on
// xcb, and the render queue's GL context with its renderer factory installed, made as the
// application makes them. Say why and leave ready() false when any of it cannot be had.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QString>

#include "app/shell/QtRenderContext.h"
#include "tests/app/VirtualDisplay.h"

class WindowBench {
public:
    explicit WindowBench(char** argv);
    // Releases the renderer while the context still exists.
    ~WindowBench();
    WindowBench(const WindowBench&) = delete;
    WindowBench& operator=(const WindowBench&) = delete;

    bool ready() const { return mContext != nullptr; }
    QString glDescription() const { return mContext ? mContext->description() : QString(); }

private:
    test::VirtualDisplay mDisplay;
    // QApplication keeps a reference to its argument count.
    int mArgc = 1;
    std::unique_ptr<QApplication> mApp;
    std::unique_ptr<QtRenderContext> mContext;
};

namespace bench {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d);
// The value at fraction p (0.5 the median) of the sorted values; 0 for none.
double percentile(std::vector<double> values, double p);
// Runs the event loop until condition holds; false after seconds without it.
bool waitFor(const std::function<bool()>& condition, double seconds);
// A JPEG at path that is smooth like a photo, so that it encodes and decodes at a photo's
// speed: random colours on a coarse grid of gridColumns x 48, enlarged by cubic interpolation.
void writeSmoothPhoto(const std::string& path, int width, int height, int gridColumns);

}  // namespace bench
