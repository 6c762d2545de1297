/*
 * Previews a rotation through the engine's view while the slider moves, and pushes a filter only
 * at closing, with the last angle. The changed flag carries the decision from the controls to
 * filterClosed.
 */
#include "app/fui/FuiFilterFreeRot.h"

#include "app/fui/FuiDelegate.h"

FuiFilterFreeRot::FuiFilterFreeRot() {
    image = "frot";
    title = qtTrId("fui_title_frot");
    filterName = "freeRot";
    neutralAtHalf = true;
    argNames = {"rot"};
    addOwnControl(FuiControlType::slider);
}

void FuiFilterFreeRot::filterOpened() {
    changed = false;
    if (engine) engine->setView(ZrViewMode::rotation, 0.0);
    requestRender();
}

void FuiFilterFreeRot::controlOpened(int) { progress = 0.5; }

void FuiFilterFreeRot::progressChanged(double value) {
    changed = true;
    progress = value;
    if (engine) engine->setView(ZrViewMode::rotation, angle(value));
    requestRender();
}

void FuiFilterFreeRot::controlClosed(bool ok) {
    // A cancel makes filterClosed skip the push; the view still returns to plain there.
    if (!ok) changed = false;
}

void FuiFilterFreeRot::filterClosed() {
    if (changed && engine) engine->push(filterName, {{"rot", angle(progress)}});
    if (engine) engine->setView(ZrViewMode::plain);
    requestRender();
}
