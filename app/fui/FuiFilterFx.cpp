#include "app/fui/FuiFilterFx.h"

#include <map>
#include <string>

#include "app/fui/FuiImage.h"

namespace {

// Effects that open as something other than a plain slider at the tool's current values.
struct EffectControl {
    FuiControlType type;
    std::map<std::string, double> startValues;
};

const std::map<int32_t, EffectControl>& effectControls() {
    static const std::map<int32_t, EffectControl> table = {
        {132, {FuiControlType::slider, {{"val", 1.0}}}},
        {101, {FuiControlType::slider, {{"val", 0.7}}}},
        {102, {FuiControlType::slider, {{"val", 0.7}}}},
        {302, {FuiControlType::sliderSet, {{"val2", 0.167}}}},
    };
    return table;
}

// The slider set's items edit val, val2 and val3 in this order.
std::vector<FuiControlItemInfo> fisheyeItems() {
    return {
        {"strength", qtTrId("fui_title_fisheye_val")},
        {"zoom", qtTrId("fui_title_fisheye_zoom")},
        {"pan", qtTrId("fui_title_fisheye_pan")},
    };
}

}  // namespace

const std::vector<FuiNamedId> FuiFilterFx::FILTERS = {
    {303, "Mirror"},      {132, "Reflection"},  {351, "Sketch 1"},    {352, "Sketch 2"},    {355, "Cartoon"},
    {121, "Plasma 1"},    {123, "Plasma 2"},    {101, "Glitch 1"},    {102, "Glitch 2"},    {104, "Glitch 3"},
    {105, "Glitch 4"},    {201, "Color Shift"}, {301, "Miniature"},   {202, "Fisheye 1"},   {302, "Fisheye 2"},
    {107, "Scanlines 1"}, {108, "Scanlines 2"}, {109, "Grain 1"},     {110, "Grain 2"},     {141, "Stretch 1"},
    {142, "Stretch 2"},
};

FuiFilterFx::FuiFilterFx() {
    image = "fx";
    title = qtTrId("fui_title_fx");
    filterName = "fx";
    menuType = FuiMenuType::thumbs;
    controlTitleStyle = ControlTitleStyle::none;
    prePushControl = true;
    singleArg = true;
    singleSelection = true;
    argNames = {"val", "val2", "val3"};
    for (size_t position = 0; position < FILTERS.size(); ++position) {
        const FuiNamedId& effect = FILTERS[position];
        FuiControlInfo control{FuiControlType::slider, QString(), QString::fromUtf8(effect.name), {}};
        auto special = effectControls().find(effect.id);
        if (special != effectControls().end()) {
            control.type = special->second.type;
            if (control.type == FuiControlType::sliderSet) control.items = fisheyeItems();
            controlArgDefaults[static_cast<int>(position)] = special->second.startValues;
        }
        controls.push_back(std::move(control));
    }
}

void FuiFilterFx::prepareRenderArgs(FuiArgs& sent) {
    sent["id"] = static_cast<double>(FILTERS.at(static_cast<size_t>(controlIndex)).id);
}

QImage FuiFilterFx::thumbForItem(int control) {
    QImage picture = fuiPicture("thumb_" + QString::number(FILTERS.at(static_cast<size_t>(control)).id));
    return picture.isNull() ? fuiPicture("thumb_placeholder") : picture;
}
