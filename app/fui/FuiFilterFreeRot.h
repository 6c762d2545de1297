#pragma once

// Free rotation: the slider previews the angle in the engine's rotation view and the tool pushes
// its filter once, when it closes after a move that was not cancelled.

#include "app/fui/FuiFilter.h"

class FuiFilterFreeRot : public FuiFilter {
public:
    FuiFilterFreeRot();
    void filterOpened() override;
    void filterClosed() override;
    void controlOpened(int control) override;
    void controlClosed(bool ok) override;
    void progressChanged(double value) override;

    // Degrees for a slider position: +20 at the left end, 0 in the middle, -20 at the right.
    static double angle(double position) { return 20.0 - 40.0 * position; }
};
