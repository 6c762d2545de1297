#pragma once

// Where the device's orientation comes from. A phone's sensor would feed a source of its own; a
// desktop never rotates (its window turns with the screen, if ever), so the application runs on
// DesktopOrientationSource. Screens follow the source that is current when they are made; tests
// install a source they turn by hand.

#include <QObject>

class OrientationSource : public QObject {
    Q_OBJECT

public:
    enum class Device { unknown, portrait, portraitUpsideDown, landscapeLeft, landscapeRight, faceUp, faceDown };

    // The desktop's source unless another was installed.
    static OrientationSource& current();
    // Makes source the current one (nullptr: the desktop's again); the caller keeps it alive
    // while screens made meanwhile live.
    static void install(OrientationSource* source);

    virtual Device orientation() const = 0;

signals:
    void orientationChanged(OrientationSource::Device device);
};

// Always upright, never a change.
class DesktopOrientationSource final : public OrientationSource {
    Q_OBJECT

public:
    Device orientation() const override { return Device::portrait; }
};
