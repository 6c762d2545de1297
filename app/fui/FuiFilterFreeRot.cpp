#include "app/fui/FuiFilterFreeRot.h"

#include "app/fui/FuiDelegate.h"

void FuiFilterFreeRot::filterOpened() {
    changed = false;
    if (engine) engine->setView(ZrViewMode::rotation, 0.0);
    requestRender();
}

// At every opening the slider starts from the filter's default, no turn.
void FuiFilterFreeRot::controlOpened(int) { progress = startPosition(control(0).arg); }

void FuiFilterFreeRot::progressChanged(double value) {
    if (delegate) delegate->showPhotoGrid(true);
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
    if (delegate) delegate->showPhotoGrid(false);
    if (changed && engine) engine->push(filterName, {{control(0).arg, angle(progress)}});
    if (engine) engine->setView(ZrViewMode::plain);
    requestRender();
}
