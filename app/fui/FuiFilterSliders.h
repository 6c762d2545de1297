#pragma once

// The tools whose controls are sliders on the base protocol: HDR, adjustments, sharpen,
// vignette and colour balance.

#include "app/fui/FuiFilter.h"

class FuiFilterHdr : public FuiFilter {
public:
    FuiFilterHdr();
};

class FuiFilterAdjust : public FuiFilter {
public:
    FuiFilterAdjust();
};

class FuiFilterUsm : public FuiFilter {
public:
    FuiFilterUsm();
};

class FuiFilterVignette : public FuiFilter {
public:
    FuiFilterVignette();
};

// Each channel's slider runs from the channel's colour to its complement.
class FuiFilterBalance : public FuiFilter {
public:
    FuiFilterBalance();
    std::pair<QColor, QColor> sliderColors() override;
};
