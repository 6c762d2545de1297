#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "app/edit/ZoomMath.h"

class Preview;

// Drives the zoom back to 1: calls its progress closure once per display refresh with the
// linear progress t (not clamped: the last tick may pass 1 slightly), then its completion.
class ZoomAnimator : public QObject {
    Q_OBJECT

public:
    explicit ZoomAnimator(QObject* parent = nullptr);

    // Replaces any earlier closures and (re)starts from the next tick.
    void start(std::function<void(double)> progress, std::function<void()> completion);
    bool isRunning() const { return displayLink.isActive(); }
    // The spring back after a pinch ends below 1: show gets the preview's zoom at each step's
    // scale (its pan kept), and last at 1, which the preview is then set to.
    void zoomBack(Preview& preview, std::function<void(const edit::Zoom&)> show);

    // One refresh at timestamp (seconds on a monotonic clock); the timer calls it with the
    // current time.
    void tick(double timestamp);

signals:
    void finished();

private:
    void onDisplayLink();

    QTimer displayLink;
    QElapsedTimer mClock;
    double startTime = 0;
    double duration = edit::kZoomBackDuration;
    bool first = false;
    std::function<void(double)> progress;
    std::function<void()> completion;
};
