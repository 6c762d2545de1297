#pragma once

// Filters that move pixels or imitate lenses. Crop, quickRot, freeRot and mirror change the
// output size; the pipeline sizes the destination from their outputSize before the pass.

#include <cstdint>

#include "engine/core/IZrFilter.h"
#include "gpu/Renderer.h"

struct ZrRectF {
    float x, y, w, h;
};

// The largest centred rectangle of the given aspect (width / height) that stays inside the
// source image after it is turned by angleDegrees about its centre, in the pixels of the
// rotated image's bounding box (origin at its top-left corner). Portrait sources give whole
// numbers.
ZrRectF rotatedCropRect(float angleDegrees, ZrSize source, float aspect);

// The passes of mirror, fisheye and tilt-shift with given values, for filters that borrow them.
ZrSize mirrorOutputSize(ZrSize source, float val);
void renderMirror(ZrEnv& env, int src, int dst, float val);
void renderFisheye(ZrEnv& env, int src, int dst, float val, float zoom, float pan, uint32_t bg);
void renderTiltShift(ZrEnv& env, int src, int dst, float val, float angleDegrees, float stdev);

class ZrFilterCrop : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    ZrSize outputSize(ZrEnv& env, int src) override;
    void print() override;

    // Fractions of the source.
    ZrFloatArg x{*this, "x", 0.0f};
    ZrFloatArg y{*this, "y", 0.0f};
    ZrFloatArg w{*this, "w", 1.0f};
    ZrFloatArg h{*this, "h", 1.0f};
};

class ZrFilterFlip : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    // 0 none, 1 horizontal, 2 vertical.
    ZrIntArg dir{*this, "dir", 0};
};

class ZrFilterQuickRot : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    ZrSize outputSize(ZrEnv& env, int src) override;
    void print() override;

    // Degrees; after parsing one of 0, 90, 180, 270.
    ZrIntArg rot{*this, "rot", 0};

protected:
    bool validateArgs() override;
};

class ZrFilterFreeRot : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    ZrSize outputSize(ZrEnv& env, int src) override;
    void print() override;

    // Degrees.
    ZrFloatArg rot{*this, "rot", 0.0f};
};

class ZrFilterMirror : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    ZrSize outputSize(ZrEnv& env, int src) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f};
};

class ZrFilterBarrel : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f};
};

class ZrFilterFisheye : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 1.0f};
    ZrFloatArg zoom{*this, "zoom", 0.1667f};
    ZrFloatArg pan{*this, "pan", 0.5f};
    // 0xAARRGGBB.
    ZrIntArg bg{*this, "bg", static_cast<int32_t>(0xFF000000u)};
};

class ZrFilterTiltShift : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f};
    // Degrees.
    ZrFloatArg angle{*this, "angle", 0.0f};
    ZrFloatArg stdev{*this, "stdev", 5.0f};
};

class ZrFilterVignette : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f};
    ZrFloatArg dist{*this, "dist", 0.5f};
};
