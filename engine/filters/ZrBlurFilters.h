#pragma once

// Multi-pass filters built on a size-relative Gaussian blur. "stdev" is always in thousandths
// of the longer side of the texture being blurred.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/core/IZrFilter.h"
#include "engine/filters/ZrChoices.h"
#include "engine/filters/ZrPixelFilter.h"
#include "gpu/UniformSlots.h"

// Blurs texture src into dst (which has src's size). The blur never runs with more than 2.5
// working pixels of standard deviation: a stronger one works on a copy reduced by area means,
// halved as often as needed, and enlarged bilinearly into dst. Its two passes take the weights
// the host computes once per sigma.
void gaussianBlur(ZrEnv& env, int src, int dst, float stdev);

// The blur left at its working size (ZrFilterGblur::workingBlur), for a pass that samples it
// bilinearly at the source's coordinates times coverage instead of reading an enlarged copy: a
// full-size blurred texture costs as much memory as the image itself.
struct ZrWorkingBlur {
    // A temporary texture the caller releases.
    int texture = -1;
    // The part of the texture (0..1 on each axis) that the source spans; below 1 where the
    // halvings rounded a side up.
    float coverageX = 1;
    float coverageY = 1;
};

struct ZrToonStyle {
    // The slots of the style's program.
    gpu::FloatSlot val;
    gpu::FloatSlot pxsize;
    // The pass reads the source blurred with the filter's stdev as texture 1, at the blur's
    // working size: the slot of the part of it the image covers.
    bool blurred;
    std::optional<gpu::UniformSlot<gpu::UniformKind::Float, 2>> blurCoverage;

    std::string program() const { return std::string(val.shader); }
};

// Toon style number -> style.
using ZrToonStyleTable = std::map<int32_t, ZrToonStyle>;
// Built once on first use and never changed.
const ZrToonStyleTable& toonStyleTable();

// The toon pass of a style with pxsize 2 and stdev 20, for filters that borrow it.
void renderToon(ZrEnv& env, int src, int dst, int32_t style, float val);

class ZrFilterGblur : public IZrFilter {
public:
    const char* meaning() const override { return "Gaussian blur"; }
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;
    // The blur of src with stdev before its enlargement: the first passes of render. A blur
    // that runs at the source's size ends in fullSizeTarget when one is given (a texture of the
    // source's size, which the result then names and the caller keeps).
    static ZrWorkingBlur workingBlur(ZrEnv& env, int src, float stdev, int fullSizeTarget = -1);

    // Required.
    ZrFloatArg stdev{*this, "stdev", 0.0f,
                     {ZrArgRange::interval(0, 1000), 0.0, zr::unit::kThousandths, "strength (standard deviation), required"}};

protected:
    std::string argsProblem() override;
};

// Per pixel once its blur is made: the tone line and vignette above it join its pass.
class ZrFilterUsm : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Sharpens (unsharp mask)"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "usm"; }
    bool preparesFromInput() const override { return true; }
    void preparePixelTextures(ZrEnv& env, int src) override;
    void setPixelUniforms(ZrEnv& env) override;
    void releasePixelTextures(ZrEnv& env) override;
    void print() override;

    ZrFloatArg stdev{*this, "stdev", 1.0f, {ZrArgRange::interval(0, 1000), std::nullopt, zr::unit::kThousandths, "size of the detail sharpened"}};
    ZrFloatArg val{*this, "val", 0.5f, {ZrArgRange::interval(0, 1), 0.0, "", "amount"}};
    ZrFloatArg thres{*this, "thres", 0.0f, {ZrArgRange::interval(0, 1), std::nullopt, "", "smallest difference sharpened"}};

private:
    // From preparePixelTextures to releasePixelTextures.
    ZrWorkingBlur mBlurred;
};

class ZrFilterHdr : public IZrFilter {
public:
    const char* meaning() const override { return "HDR look: local tone mapping that brings out detail in shadows and highlights"; }
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;
    std::string trackInfo() override;

    ZrFloatArg macro{*this, "macro", 0.5f, {ZrArgRange::interval(0, 1), std::nullopt, "", "large-scale contrast"}};
    ZrFloatArg micro{*this, "micro", 0.5f, {ZrArgRange::interval(0, 1), std::nullopt, "", "fine detail"}};
    ZrFloatArg top{*this, "top", 0.2f, {ZrArgRange::interval(0, 1), std::nullopt, "", "highlights"}};
    ZrFloatArg stdev{*this, "stdev", 20.0f,
                     {ZrArgRange::interval(0, 1000), std::nullopt, zr::unit::kThousandths, "size of the local area (standard deviation)"}};
};

class ZrFilterToon : public IZrFilter {
public:
    const char* meaning() const override { return "Sketch and cartoon styles"; }
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrIntArg style{*this, "style", 1,
                   {ZrArgRange::oneOf(toonStyleChoices), std::nullopt, "", "style", "name"}};
    ZrFloatArg val{*this, "val", 0.5f, {ZrArgRange::interval(0, 1), std::nullopt, "", "strength"}};
    ZrFloatArg pxsize{*this, "pxsize", 2.0f,
                      {ZrArgRange::interval(1, 64), std::nullopt, zr::unit::kPixels, "line width"}};
    ZrFloatArg stdev{*this, "stdev", 20.0f,
                     {ZrArgRange::interval(0, 1000), std::nullopt, zr::unit::kThousandths, "blur of the sketch style (standard deviation)"}};
};
