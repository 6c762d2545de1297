#pragma once

// What the window benchmarks share: a display (Xvfb when there is none), the Qt application on
// xcb, and the render queue's GL context with its renderer factory installed, made as the
// application makes them. Say why and leave ready() false when any of it cannot be had.

#include <memory>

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
