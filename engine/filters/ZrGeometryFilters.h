#pragma once

#include "gpu/Renderer.h"

struct ZrRectF {
    float x, y, w, h;
};

// The largest centred rectangle of the given aspect (width / height) that stays inside the
// source image after it is turned by angleDegrees about its centre, in source pixels.
ZrRectF rotatedCropRect(float angleDegrees, ZrSize source, float aspect);
