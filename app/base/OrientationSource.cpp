#include "app/base/OrientationSource.h"

OrientationSource& OrientationSource::instance() {
    static OrientationSource source;
    return source;
}

void OrientationSource::setOrientation(int degrees) {
    mOrientation = degrees;
    emit orientationChanged(degrees);
}
