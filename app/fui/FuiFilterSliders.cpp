/*
 * Configures the slider tools by filling in the base class's fields; apart from the colours of the
 * balance tool, no behaviour is added here. In the tools with several sliders, argNames and
 * controls list the same things in the same order, so an argument and its slider must be moved,
 * added or removed together.
 */
#include "app/fui/FuiFilterSliders.h"

#include "app/base/Color.h"

FuiFilterHdr::FuiFilterHdr() {
    image = "hdr";
    title = qtTrId("fui_title_hdr");
    filterName = "hdr";
    menuType = FuiMenuType::icons;
    controlTitleStyle = ControlTitleStyle::box;
    prePushFilter = true;
    argNames = {"macro", "micro", "top"};
    // Only top gets a starting value here; macro and micro are left to the base.
    argDefaults = {{"top", 0.2}};
    controls = {
        {FuiControlType::slider, "hdr_mac", qtTrId("fui_title_hdr_mac"), {}},
        {FuiControlType::slider, "hdr_mic", qtTrId("fui_title_hdr_mic"), {}},
        {FuiControlType::slider, "hdr_top", qtTrId("fui_title_hdr_top"), {}},
    };
}

FuiFilterAdjust::FuiFilterAdjust() {
    image = "adj";
    title = qtTrId("fui_title_adj");
    filterName = "adjust";
    // The middle of the range, 0.5, is the neutral point; a slider view told the same shows it as
    // 0 between -100 and +100.
    neutralAtHalf = true;
    menuType = FuiMenuType::icons;
    controlTitleStyle = ControlTitleStyle::box;
    // The names differ from the control names in places: the third argument, gamma, lines up with
    // the control bri.
    argNames = {"contrast", "saturation", "gamma", "exposure", "colorTemp"};
    controls = {
        {FuiControlType::slider, "con", qtTrId("fui_title_adj_con"), {}},
        {FuiControlType::slider, "sat", qtTrId("fui_title_adj_sat"), {}},
        {FuiControlType::slider, "bri", qtTrId("fui_title_adj_bri"), {}},
        {FuiControlType::slider, "expo", qtTrId("fui_title_adj_expo"), {}},
        {FuiControlType::slider, "temp", qtTrId("fui_title_adj_temp"), {}},
    };
}

FuiFilterUsm::FuiFilterUsm() {
    image = "usm";
    title = qtTrId("fui_title_usm");
    filterName = "usm";
    prePushControl = true;
    argNames = {"val"};
    // A single slider needs no icon menu, so no menuType or controls list is set here.
    addOwnControl(FuiControlType::slider);
}

FuiFilterVignette::FuiFilterVignette() {
    image = "vig";
    title = qtTrId("fui_title_vig");
    filterName = "vignette";
    prePushControl = true;
    argNames = {"val"};
    addOwnControl(FuiControlType::slider);
}

FuiFilterBalance::FuiFilterBalance() {
    image = "bal";
    title = qtTrId("fui_title_bal");
    filterName = "balance";
    neutralAtHalf = true;
    menuType = FuiMenuType::icons;
    controlTitleStyle = ControlTitleStyle::box;
    argNames = {"r", "g", "b"};
    controls = {
        {FuiControlType::slider, "bal_r", qtTrId("fui_title_bal_r"), {}},
        {FuiControlType::slider, "bal_g", qtTrId("fui_title_bal_g"), {}},
        {FuiControlType::slider, "bal_b", qtTrId("fui_title_bal_b"), {}},
    };
}

std::pair<QColor, QColor> FuiFilterBalance::sliderColors() {
    // The cases follow the order of controls: 0 is r, 1 is g, 2 is b. Another index, such as -1,
    // gets the base's colours.
    switch (controlIndex) {
    case 0: return {Color::balanceRed.qcolor(), Color::balanceCyan.qcolor()};
    case 1: return {Color::balanceGreen.qcolor(), Color::balanceMagenta.qcolor()};
    case 2: return {Color::balanceBlue.qcolor(), Color::balanceYellow.qcolor()};
    default: return FuiFilter::sliderColors();
    }
}
