#include "bench/support/WindowBench.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/base/Bg.h"
#include "gpu/RendererHolder.h"

WindowBench::WindowBench(char** argv) {
    std::string error;
    if (!mDisplay.ensure(&error)) {
        std::fprintf(stderr, "no display: %s\n", error.c_str());
        return;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QtRenderContext::prepareApplication();
    mApp = std::make_unique<QApplication>(mArgc, argv);
    QString problem;
    mContext = QtRenderContext::create(Bg::queue(), &problem);
    if (!mContext) {
        std::fprintf(stderr, "no GL context: %s\n", qPrintable(problem));
        return;
    }
    mContext->installRenderer();
}

WindowBench::~WindowBench() {
    if (mContext) RendererHolder::releaseRenderer();
}
