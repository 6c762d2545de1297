#pragma once

// Free rotation: the slider previews the angle in the engine's rotation view and the tool pushes
// its filter once, when it closes after a move that was not cancelled. From the first move until
// the tool closes a grid lies over the photo.

#include "app/fui/FuiFilter.h"

class FuiFilterFreeRot : public FuiFilter {
public:
    explicit FuiFilterFreeRot(FuiToolEntry entry) : FuiFilter(std::move(entry)) {}
    void filterOpened() override;
    void filterClosed() override;
    void controlOpened(int control) override;
    void controlClosed(bool ok) override;
    void progressChanged(double value) override;

private:
    // Degrees for a slider position, by the slider's scale.
    double angle(double position) const { return control(0).scale.value(position); }
};
