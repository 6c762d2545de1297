#pragma once

#include <cstdint>

#include "base/ZrLockable.h"

// What the preview shows: the view mode (0 plain, 1 split comparison, 2 rotation view), the zoom
// and pan, the rotation view's angle in degrees and the split value. A frame works on a copy.
struct ZrViewSettings {
    int32_t viewMode = 0;
    float zoom = 1.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    float rotAngle = 0.0f;
    float splitValue = 0.0f;
};

namespace ZrEngine {

// The view settings behind their own lock (the view lock), so the preview can change them while
// a frame renders.
class Control : public ZrLockable {
public:
    // Mode 2 keeps the argument as the rotation angle, mode 1 as the split value; other modes
    // ignore it.
    void setView(int32_t mode, double arg);
    void setZoom(double zoom, double panX, double panY);
    ZrViewSettings snapshot() const;

private:
    ZrViewSettings mView;
};

}  // namespace ZrEngine
