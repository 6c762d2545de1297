/*
 * Writes the view settings and copies them out under one lock, so a snapshot never holds half of
 * an update.
 */
#include "engine/core/ZrControl.h"

namespace ZrEngine {

void Control::setView(ZrViewMode mode, double arg) {
    std::lock_guard lock(mutex());
    mView.viewMode = mode;
    // Each mode writes only its own number: a rotation by 90 leaves a split value of 0.3 in place.
    if (mode == ZrViewMode::rotation) {
        mView.rotAngle = static_cast<float>(arg);
    } else if (isSplit(mode)) {
        mView.splitValue = static_cast<float>(arg);
    }
}

void Control::setZoom(double zoom, double panX, double panY) {
    std::lock_guard lock(mutex());
    mView.zoom = static_cast<float>(zoom);
    mView.panX = static_cast<float>(panX);
    mView.panY = static_cast<float>(panY);
}

ZrViewSettings Control::snapshot() const {
    std::lock_guard lock(mutex());
    return mView;
}

}  // namespace ZrEngine
