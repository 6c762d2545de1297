#include "app/fui/FuiFilterCrop.h"

#include <algorithm>

#include "app/fui/FuiDelegate.h"

void FuiFilterCrop::filterOpened() {
    if (delegate) delegate->showCropView(true);
}

void FuiFilterCrop::controlOpened(int) {
    itemIndex = 0;
    ok = false;
}

void FuiFilterCrop::radioItemSelected(int option) {
    itemIndex = option;
    // Option 3 becomes r3_4; an option outside 0..8, such as -1 or 9, falls back to free.
    mode = option >= 0 && option < FuiCrop::kModeCount ? static_cast<FuiCrop::Mode>(option) : FuiCrop::Mode::free;
    if (delegate && delegate->preview()) delegate->preview()->setCropMode(mode);
}

void FuiFilterCrop::controlClosed(bool accepted) { ok = accepted; }

void FuiFilterCrop::filterClosed() {
    FuiCropPreview* preview = delegate ? delegate->preview() : nullptr;
    if (ok && preview && engine) {
        FuiCrop::Rect rect = preview->cropArgs();
        // Fractions of the image: a rectangle reaching outside it is cut back to its edges.
        auto fraction = [](double value) { return std::clamp(value, 0.0, 1.0); };
        engine->push(filterName, {{kRectArgs[0], fraction(rect.x)},
                                  {kRectArgs[1], fraction(rect.y)},
                                  {kRectArgs[2], fraction(rect.w)},
                                  {kRectArgs[3], fraction(rect.h)}});
    }
    if (delegate) delegate->showCropView(false);
}
