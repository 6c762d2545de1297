#pragma once

// The tools that are one option list: flip and quick rotation. Each opening starts from the
// first option, which leaves the photo as it is.

#include "app/fui/FuiFilter.h"

class FuiFilterFlip : public FuiFilter {
public:
    FuiFilterFlip();
    void filterOpened() override;
};

class FuiFilterQuickRot : public FuiFilter {
public:
    FuiFilterQuickRot();
    void filterOpened() override;
};
