/*
 * Lets the preview handle the cropping and touches the engine only when the tool closes. A picked
 * preset goes straight to the preview, controlClosed merely records the answer, and filterClosed
 * reads the rectangle and pushes it if that answer was ok. The base class's argument maps and
 * render are not used.
 */
#include "app/fui/FuiFilterCrop.h"

#include <algorithm>

#include "app/fui/FuiDelegate.h"

FuiFilterCrop::FuiFilterCrop() {
    image = "crop";
    title = qtTrId("fui_title_crop");
    filterName = "crop";
    controlTitleStyle = ControlTitleStyle::none;
    // A pick's position is cast to FuiCrop::Mode, so these entries must keep the order of that
    // enum.
    addOwnControl(FuiControlType::radio, {
                                             {"crop_free", qtTrId("fui_title_crop_free")},
                                             {"crop_orig", qtTrId("fui_title_crop_orig")},
                                             {"crop_1_1", qtTrId("fui_title_crop_1_1")},
                                             {"crop_3_4", qtTrId("fui_title_crop_3_4")},
                                             {"crop_4_3", qtTrId("fui_title_crop_4_3")},
                                             {"crop_2_3", qtTrId("fui_title_crop_2_3")},
                                             {"crop_3_2", qtTrId("fui_title_crop_3_2")},
                                             {"crop_9_16", qtTrId("fui_title_crop_9_16")},
                                             {"crop_16_9", qtTrId("fui_title_crop_16_9")},
                                         });
}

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
        engine->push(filterName, {{"x", fraction(rect.x)}, {"y", fraction(rect.y)}, {"w", fraction(rect.w)},
                                  {"h", fraction(rect.h)}});
    }
    // The crop view is taken down last, after the rectangle has been read from the preview, and
    // also when nothing was pushed.
    if (delegate) delegate->showCropView(false);
}
