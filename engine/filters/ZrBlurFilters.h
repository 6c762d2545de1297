#pragma once

// Multi-pass filters built on a size-relative Gaussian blur. "stdev" is always in thousandths
// of the longer side of the texture being blurred.

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/IZrFilter.h"

// Blurs texture src into dst (which has src's size). The blur never runs with more than 2.5
// working pixels of standard deviation: a stronger one works on a reduced copy.
void gaussianBlur(ZrEnv& env, int src, int dst, float stdev);

struct ZrToonStyle {
    std::string program;
    // The pass reads the source blurred with the filter's stdev as texture 1.
    bool blurred;
};

// Toon style number -> style.
using ZrToonStyleTable = std::map<int32_t, ZrToonStyle>;
// Built once on first use and never changed.
const ZrToonStyleTable& toonStyleTable();

// The toon pass of a style with pxsize 2 and stdev 20, for filters that borrow it.
void renderToon(ZrEnv& env, int src, int dst, int32_t style, float val);

class ZrFilterGblur : public IZrFilter {
public:
    // Rejects a source without "stdev".
    bool parseArgs(const ZrFilterArgs& args) override;
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg stdev{*this, "stdev", 0.0f};
};

class ZrFilterUsm : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg stdev{*this, "stdev", 1.0f};
    ZrFloatArg val{*this, "val", 0.5f};
    ZrFloatArg thres{*this, "thres", 0.0f};
};

class ZrFilterHdr : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;
    std::string trackInfo() override;

    ZrFloatArg macro{*this, "macro", 0.5f};
    ZrFloatArg micro{*this, "micro", 0.5f};
    ZrFloatArg top{*this, "top", 0.2f};
    ZrFloatArg stdev{*this, "stdev", 20.0f};
};

class ZrFilterToon : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrIntArg style{*this, "style", 1};
    ZrFloatArg val{*this, "val", 0.5f};
    ZrFloatArg pxsize{*this, "pxsize", 2.0f};
    ZrFloatArg stdev{*this, "stdev", 20.0f};
};
