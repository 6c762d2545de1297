/*
 * Starts a display, then the Qt application, then the GL context, each needing the one before, and
 * stops at the first that fails. The free functions below time, wait and make input photos.
 */
#include "bench/support/WindowBench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QElapsedTimer>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/base/Bg.h"
#include "gpu/RendererHolder.h"

WindowBench::WindowBench(char** argv) {
    std::string error;
    if (!mDisplay.ensure(&error)) {
        std::fprintf(stderr, "no display: %s\n", error.c_str());
        return;
    }
    // Must come before QApplication is constructed, since Qt picks its platform plugin there.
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
    // After a failed start there is no installed renderer to release.
    if (mContext) RendererHolder::releaseRenderer();
}

namespace bench {

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, for p from 0 to 1: four values at 0.5 give 1.5, rounded to index 2, the upper
    // middle one.
    return values[static_cast<size_t>(std::lround(p * (values.size() - 1)))];
}

bool waitFor(const std::function<bool()>& condition, double seconds) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it gets one chance even with zero seconds.
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void writeSmoothPhoto(const std::string& path, int width, int height, int gridColumns) {
    cv::Mat coarse(48, gridColumns, CV_8UC3);
    cv::randu(coarse, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat photo;
    cv::resize(coarse, photo, {width, height}, 0, 0, cv::INTER_CUBIC);
    cv::imwrite(path, photo);
}

}  // namespace bench
