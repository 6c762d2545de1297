#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "app/edit/ZoomMath.h"

// Drives the zoom back to 1: calls its progress closure once per display refresh with the
// linear progress t (not clamped: the last tick may pass 1 slightly), then its completion.
class ZoomAnimator : public QObject {
    Q_OBJECT

public:
    explicit ZoomAnimator(QObject* parent = nullptr);

    // Replaces any earlier closures and (re)starts from the next tick.
    void start(std::function<void(double)> progress, std::function<void()> completion);
    bool isRunning() const { return displayLink.isActive(); }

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
