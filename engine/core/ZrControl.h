#pragma once

#include <cstdint>

#include "base/ZrLockable.h"

// What the preview shows. The split modes draw the unedited source over part of the edited
// output: left of a vertical divider, or above a horizontal one. The numbers are the view codes
// the callers have always used (0 plain, 1 split, 2 rotation), the second split direction after
// them.
enum class ZrViewMode : int32_t {
    plain = 0,
    splitLeftRight = 1,
    rotation = 2,
    splitTopBottom = 3,
};

inline bool isSplit(ZrViewMode mode) {
    return mode == ZrViewMode::splitLeftRight || mode == ZrViewMode::splitTopBottom;
}

// The view mode, the zoom and pan, the rotation view's angle in degrees and the split value (the
// divider's position as a fraction of the view's width, or of its height when top/bottom). A
// frame works on a copy.
struct ZrViewSettings {
    ZrViewMode viewMode = ZrViewMode::plain;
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
    // The rotation view keeps the argument as its angle, the split modes as the split value;
    // the plain view ignores it.
    void setView(ZrViewMode mode, double arg);
    void setZoom(double zoom, double panX, double panY);
    ZrViewSettings snapshot() const;

private:
    ZrViewSettings mView;
};

}  // namespace ZrEngine
