#pragma once

// The crop tool: the preview does the interaction; the tool picks the preset and pushes the
// settled rectangle once, when it closes after an ok.

#include <array>

#include "app/fui/FuiCrop.h"
#include "app/fui/FuiFilter.h"

class FuiFilterCrop : public FuiFilter {
public:
    // The crop filter's arguments the rectangle's fractions go to, in the order x, y, w, h.
    static constexpr std::array<const char*, 4> kRectArgs = {"x", "y", "w", "h"};

    explicit FuiFilterCrop(FuiToolEntry entry) : FuiFilter(std::move(entry)) {}
    void filterOpened() override;
    void filterClosed() override;
    void controlOpened(int control) override;
    void controlClosed(bool ok) override;
    void radioItemSelected(int option) override;

    FuiCrop::Mode mode = FuiCrop::Mode::free;
    bool ok = false;
};
