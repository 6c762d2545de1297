/*
 * Turns a repeating timer into animation progress. start() stores the closures and arms
 * displayLink; each timeout reads mClock and passes through tick(), which reports progress and,
 * once duration has elapsed, stops the timer, runs the completion and emits finished(). zoomBack()
 * is one such animation, built on start().
 */
#include "app/edit/ZoomAnimator.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "app/edit/Preview.h"

namespace {

int refreshIntervalMs() {
    QScreen* screen = QGuiApplication::primaryScreen();
    double rate = screen != nullptr ? screen->refreshRate() : 0;
    // The negated test also catches a NaN rate. The fallback of 60 gives 1000 / 60 = 16.7, rounded
    // to 17 ms.
    if (!(rate >= 1)) rate = 60;
    return std::max(1, static_cast<int>(std::lround(1000.0 / rate)));
}

}  // namespace

ZoomAnimator::ZoomAnimator(QObject* parent) : QObject(parent) {
    displayLink.setTimerType(Qt::PreciseTimer);
    connect(&displayLink, &QTimer::timeout, this, &ZoomAnimator::onDisplayLink);
    mClock.start();
}

void ZoomAnimator::start(std::function<void(double)> progressClosure,
                         std::function<void()> completionClosure) {
    progress = std::move(progressClosure);
    completion = std::move(completionClosure);
    first = true;
    displayLink.start(refreshIntervalMs());
}

// Both closures keep a reference to preview, so it must outlive the animation. From scale 0.9, t =
// 0.5 shows 0.95.
void ZoomAnimator::zoomBack(Preview& preview, std::function<void(const edit::Zoom&)> show) {
    const double startScale = preview.zoom().scale;
    start(
        [&preview, startScale, show](double t) {
            edit::Zoom zoom = preview.zoom();
            zoom.scale = edit::zoomBackScale(startScale, t);
            show(zoom);
        },
        [&preview, show] {
            edit::Zoom zoom = preview.zoom();
            zoom.scale = 1;
            preview.setZoom(zoom);
            preview.showZoomLevel(zoom.scale);
            show(zoom);
        });
}

void ZoomAnimator::onDisplayLink() { tick(static_cast<double>(mClock.nsecsElapsed()) / 1e9); }

void ZoomAnimator::tick(double timestamp) {
    if (!displayLink.isActive()) return;
    // Time counts from the first tick, not from start(), so the first progress is 0 however late
    // the timer fires.
    if (first) {
        startTime = timestamp;
        first = false;
    }
    if (progress) progress((timestamp - startTime) / duration);
    // Started at 2.0 s with duration 0.1, a tick at 2.105 has just reported 1.05 and now goes on
    // to the completion.
    if (timestamp < startTime + duration) return;
    displayLink.stop();
    // Taken out before the call, so a completion that starts a new animation keeps its closures.
    std::function<void()> done = std::move(completion);
    progress = nullptr;
    completion = nullptr;
    if (done) done();
    emit finished();
}
