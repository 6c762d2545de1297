#include "app/fui/FuiFilterCrop.h"

#include "app/fui/FuiDelegate.h"

FuiFilterCrop::FuiFilterCrop() {
    image = "crop";
    title = qtTrId("fui_title_crop");
    filterName = "crop";
    controlTitleStyle = ControlTitleStyle::none;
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
    mode = option >= 0 && option < FuiCrop::kModeCount ? static_cast<FuiCrop::Mode>(option) : FuiCrop::Mode::free;
    if (delegate && delegate->preview()) delegate->preview()->setCropMode(mode);
}

void FuiFilterCrop::controlClosed(bool accepted) { ok = accepted; }

void FuiFilterCrop::filterClosed() {
    FuiCropPreview* preview = delegate ? delegate->preview() : nullptr;
    if (ok && preview && engine) {
        FuiCrop::Rect rect = preview->cropArgs();
        engine->push(filterName, {{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}});
    }
    if (delegate) delegate->showCropView(false);
}
