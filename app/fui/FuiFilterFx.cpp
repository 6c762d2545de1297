/*
 * Turns the engine's effect table into the tool's menu. One position indexes FILTERS, controls and
 * controlArgDefaults alike, so the three must stay in the same order. The constructor fills the
 * last two from the first, and prepareRenderArgs and thumbForItem use FILTERS to turn a position
 * back into the engine's id.
 */
#include "app/fui/FuiFilterFx.h"

#include <map>
#include <string>

#include "app/fui/FuiImage.h"
#include "engine/filters/ZrChoices.h"

namespace {

// Effects that open as something other than a plain slider at the tool's current values.
struct EffectControl {
    FuiControlType type;
    // The keys are argument names and must match entries of argNames.
    std::map<std::string, double> startValues;
};

// Keyed by effect id, not by menu position, so a reordered menu keeps its special cases.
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

// The engine's menu table, which the command line's names read too.
const std::vector<FuiNamedId> FuiFilterFx::FILTERS = [] {
    // Runs during static initialisation, so effectMenu() has to work before main starts.
    std::vector<FuiNamedId> filters;
    for (const ZrMenuEntry& entry : effectMenu()) filters.push_back({entry.id, entry.name});
    return filters;
}();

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
        // Most effects stay a plain slider; 302, for example, becomes a set of three items with
        // val2 starting at 0.167.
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
    // A controlIndex of -1 becomes a huge size_t, so at() throws instead of reading outside the
    // table.
    sent["id"] = static_cast<double>(FILTERS.at(static_cast<size_t>(controlIndex)).id);
}

QImage FuiFilterFx::thumbForItem(int control) {
    QImage picture = fuiPicture("thumb_" + QString::number(FILTERS.at(static_cast<size_t>(control)).id));
    return picture.isNull() ? fuiPicture("thumb_placeholder") : picture;
}
