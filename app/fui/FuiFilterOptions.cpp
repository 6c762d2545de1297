/*
 * Sets up two tools that each send one number chosen from a radio list. radioArgValues and the
 * option list run in parallel, so an option's place decides the value it stands for.
 */
#include "app/fui/FuiFilterOptions.h"

FuiFilterFlip::FuiFilterFlip() {
    image = "flip";
    title = qtTrId("fui_title_flip");
    filterName = "flip";
    argNames = {"dir"};
    radioArgValues = {0, 1, 2};
    addOwnControl(FuiControlType::radio, {
                                             {"orig", qtTrId("fui_title_flip_orig")},
                                             {"fliph", qtTrId("fui_title_flip_hor")},
                                             {"flipv", qtTrId("fui_title_flip_ver")},
                                         });
}

void FuiFilterFlip::filterOpened() {
    // The base opens first, so the zero set next is what remains whatever the base does with args.
    FuiFilter::filterOpened();
    args["dir"] = 0.0;
}

FuiFilterQuickRot::FuiFilterQuickRot() {
    image = "qrot";
    title = qtTrId("fui_title_qrot");
    filterName = "quickRot";
    argNames = {"rot"};
    // Not in ascending order: the second option, qrot270, stands for 270 and the third for 90, so
    // reorder both lists together.
    radioArgValues = {0, 270, 90, 180};
    addOwnControl(FuiControlType::radio, {
                                             {"orig", qtTrId("fui_title_qrot_orig")},
                                             {"qrot270", qtTrId("fui_title_qrot_270")},
                                             {"qrot90", qtTrId("fui_title_qrot_90")},
                                             {"qrot180", qtTrId("fui_title_qrot_180")},
                                         });
}

void FuiFilterQuickRot::filterOpened() {
    FuiFilter::filterOpened();
    args["rot"] = 0.0;
}
