#pragma once

// Where device orientation changes come from. Desktops never rotate, so nothing feeds it in the
// application; a phone build would feed it from its sensor, and tests feed it by hand.

#include <QObject>

class OrientationSource : public QObject {
    Q_OBJECT

public:
    static OrientationSource& instance();

    // Degrees: 0, 90, 180 or 270.
    int orientation() const { return mOrientation; }
    void setOrientation(int degrees);

signals:
    void orientationChanged(int degrees);

private:
    int mOrientation = 0;
};
