#pragma once

// The crop tool: the preview does the interaction; the tool picks the preset and pushes the
// settled rectangle once, when it closes after an ok.

#include "app/fui/FuiCrop.h"
#include "app/fui/FuiFilter.h"

class FuiFilterCrop : public FuiFilter {
public:
    FuiFilterCrop();
    void filterOpened() override;
    void filterClosed() override;
    void controlOpened(int control) override;
    void controlClosed(bool ok) override;
    void radioItemSelected(int option) override;

    FuiCrop::Mode mode = FuiCrop::Mode::free;
    bool ok = false;
};
