#pragma once

// Filters that move pixels or imitate lenses. Crop, quickRot, freeRot and mirror change the
// output size; the pipeline sizes the destination from their outputSize before the pass.

#include <cstdint>

#include "engine/core/IZrFilter.h"
#include "engine/filters/ZrChoices.h"
#include "engine/filters/ZrPixelFilter.h"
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
    // A fraction up to this much beyond 0..1, or x + w and y + h up to this much beyond 1, is
    // rounding and is clamped; more is refused.
    static constexpr double kRoundingSlack = 1e-4;

    const char* meaning() const override { return "Keeps a rectangle of the image"; }
    void render(ZrEnv& env, int src, int dst) override;
    ZrSize outputSize(ZrEnv& env, int src) override;
    void print() override;
    // The whole source pixel the output's top-left pixel copies: x and y times the source size,
    // rounded to the nearest pixel and kept so that the output (outputSize) lies inside it.
    ZrSize pixelOrigin(ZrSize source) const;

    ZrFloatArg x{*this, "x", 0.0f,
                 {ZrArgRange::interval(0, 1, kRoundingSlack), 0.0, zr::unit::kFractionOfWidth,
                  "left edge"}};
    ZrFloatArg y{*this, "y", 0.0f,
                 {ZrArgRange::interval(0, 1, kRoundingSlack), 0.0, zr::unit::kFractionOfHeight,
                  "top edge"}};
    ZrFloatArg w{*this, "w", 1.0f,
                 {ZrArgRange::interval(0, 1, kRoundingSlack), 1.0, zr::unit::kFractionOfWidth,
                  "width, above 0; x + w at most 1"}};
    ZrFloatArg h{*this, "h", 1.0f,
                 {ZrArgRange::interval(0, 1, kRoundingSlack), 1.0, zr::unit::kFractionOfHeight,
                  "height, above 0; y + h at most 1"}};

protected:
    std::string argsProblem() override;
};

class ZrFilterFlip : public IZrFilter {
public:
    const char* meaning() const override { return "Mirrors the image horizontally or vertically"; }
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrIntArg dir{*this, "dir", 0, {ZrArgRange::oneOf(flipChoices), 0.0, "", "direction"}};
};

class ZrFilterQuickRot : public IZrFilter {
public:
    const char* meaning() const override { return "Turns the image by quarter turns"; }
    void render(ZrEnv& env, int src, int dst) override;
    ZrSize outputSize(ZrEnv& env, int src) override;
    void print() override;

    // After parsing one of 0, 90, 180, 270.
    ZrIntArg rot{*this, "rot", 0,
                 {ZrArgRange::multipleOf(90), 0.0, zr::unit::kDegrees, "angle, clockwise"}};

protected:
    std::string argsProblem() override;
};

class ZrFilterFreeRot : public IZrFilter {
public:
    const char* meaning() const override { return "Turns the image by any angle and crops it to its own aspect"; }
    void render(ZrEnv& env, int src, int dst) override;
    ZrSize outputSize(ZrEnv& env, int src) override;
    void print() override;

    ZrFloatArg rot{*this, "rot", 0.0f,
                   {ZrArgRange::interval(-360, 360), 0.0, zr::unit::kDegrees, "angle"}};
};

class ZrFilterMirror : public IZrFilter {
public:
    const char* meaning() const override { return "Mirrors the left part of the image onto the right, changing the width"; }
    void render(ZrEnv& env, int src, int dst) override;
    ZrSize outputSize(ZrEnv& env, int src) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f,
                   {ZrArgRange::interval(0, 1), std::nullopt, "", "width: 0 is 0.3, 0.5 is 1, 1 is 1.7 times the width"}};
};

class ZrFilterBarrel : public IZrFilter {
public:
    const char* meaning() const override { return "Barrel distortion"; }
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f, {ZrArgRange::interval(0, 1), 0.0, "", "strength"}};
};

class ZrFilterFisheye : public IZrFilter {
public:
    const char* meaning() const override { return "Fisheye lens"; }
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 1.0f, {ZrArgRange::interval(0, 2), 0.0, "", "strength"}};
    ZrFloatArg zoom{*this, "zoom", 0.1667f, {ZrArgRange::interval(0, 1), std::nullopt, "", "zoom"}};
    ZrFloatArg pan{*this, "pan", 0.5f, {ZrArgRange::interval(0, 1), std::nullopt, "", "pan: 0.5 is centred"}};
    ZrIntArg bg{*this, "bg", static_cast<int32_t>(0xFF000000u),
                {ZrArgRange::interval(0, 0xFFFFFFFFu), std::nullopt, zr::unit::kColour,
                 "colour outside the lens"}};
};

class ZrFilterTiltShift : public IZrFilter {
public:
    const char* meaning() const override { return "Miniature: a sharp band across a blurred image"; }
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f, {ZrArgRange::interval(0, 1), std::nullopt, "", "width of the sharp band"}};
    ZrFloatArg angle{*this, "angle", 0.0f,
                     {ZrArgRange::interval(-360, 360), std::nullopt, zr::unit::kDegrees, "angle of the band"}};
    ZrFloatArg stdev{*this, "stdev", 5.0f,
                     {ZrArgRange::interval(0, 1000), std::nullopt, zr::unit::kThousandths,
                      "blur outside the band (standard deviation)"}};
};

class ZrFilterVignette : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Darkens the corners"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "vignette"; }
    void setPixelUniforms(ZrEnv& env) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f, {ZrArgRange::interval(0, 1), std::nullopt, "", "strength: how far in it reaches"}};
    ZrFloatArg dist{*this, "dist", 0.5f, {ZrArgRange::interval(0, 1), std::nullopt, "", "softness of the edge"}};
};
