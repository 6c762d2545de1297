#pragma once

#include "app/edit/ZoomMath.h"

// How the preview reaches its controller. The preview only computes numbers; the controller
// hands them to the engine and asks for a frame.
class PreviewDelegate {
public:
    virtual ~PreviewDelegate() = default;

    // The preview's split value changed.
    virtual void splitChanged() = 0;
    // The live zoom changed.
    virtual void zoomChanged(const edit::Zoom& zoom) = 0;
    // The gestures ended with the committed scale below 1.
    virtual void zoomEnded() = 0;
};
