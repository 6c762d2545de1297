#include "app/fui/FuiCatalog.h"

#include <map>

#include "app/base/Color.h"
#include "app/fui/FuiFilterCrop.h"
#include "app/fui/FuiFilterFreeRot.h"
#include "app/fui/FuiFilterFx.h"
#include "app/fui/FuiFilterLut.h"

namespace {

// A slider of a tool's menu: its icon, its title's text id and the argument it edits.
FuiControlInfo slider(const char* image, const char* titleId, const char* arg) {
    return {.type = FuiControlType::slider, .image = image, .title = qtTrId(titleId), .arg = arg};
}

// The one control of a tool without a menu, titled like the tool.
FuiControlInfo ownControl(FuiControlType type, const char* titleId, const char* arg,
                          std::vector<FuiControlItemInfo> items = {}) {
    return {.type = type, .title = qtTrId(titleId), .items = std::move(items), .arg = arg};
}

FuiControlItemInfo option(const char* image, const char* titleId, double value = 0) {
    return {.image = image, .title = qtTrId(titleId), .value = value};
}

FuiControlItemInfo item(const char* image, const char* titleId, const char* arg) {
    return {.image = image, .title = qtTrId(titleId), .arg = arg};
}

FuiToolEntry hdr() {
    return {.image = "hdr",
            .title = qtTrId("fui_title_hdr"),
            .filterName = "hdr",
            .menuType = FuiMenuType::icons,
            .controlTitleStyle = ControlTitleStyle::box,
            .pushPolicy = FuiPushPolicy::onToolOpen,
            .ownCancelOk = true,
            .controls = {
                slider("hdr_mac", "fui_title_hdr_mac", "macro"),
                slider("hdr_mic", "fui_title_hdr_mic", "micro"),
                slider("hdr_top", "fui_title_hdr_top", "top"),
            }};
}

FuiToolEntry looks() {
    FuiToolEntry entry{.image = "curve",
                       .title = qtTrId("fui_title_lut"),
                       .filterName = "lut",
                       .menuType = FuiMenuType::thumbs,
                       .controlTitleStyle = ControlTitleStyle::none,
                       .pushPolicy = FuiPushPolicy::onChoiceOpen,
                       .prefetch = true,
                       .choiceArg = "id"};
    // Named as listed, not translated.
    for (const FuiNamedId& look : FuiFilterLut::FILTERS)
        entry.controls.push_back(
            {.type = FuiControlType::slider, .title = QString::fromUtf8(look.name), .arg = "val", .choice = look.id});
    return entry;
}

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

std::vector<FuiControlItemInfo> fisheyeItems() {
    return {
        item("strength", "fui_title_fisheye_val", "val"),
        item("zoom", "fui_title_fisheye_zoom", "val2"),
        item("pan", "fui_title_fisheye_pan", "val3"),
    };
}

FuiToolEntry effects() {
    FuiToolEntry entry{.image = "fx",
                       .title = qtTrId("fui_title_fx"),
                       .filterName = "fx",
                       .menuType = FuiMenuType::thumbs,
                       .controlTitleStyle = ControlTitleStyle::none,
                       .pushPolicy = FuiPushPolicy::onChoiceOpen,
                       .choiceArg = "id"};
    for (const FuiNamedId& effect : FuiFilterFx::FILTERS) {
        FuiControlInfo control{
            .type = FuiControlType::slider, .title = QString::fromUtf8(effect.name), .arg = "val", .choice = effect.id};
        auto special = effectControls().find(effect.id);
        if (special != effectControls().end()) {
            control.type = special->second.type;
            control.startValues = special->second.startValues;
            if (control.type == FuiControlType::sliderSet) {
                control.items = fisheyeItems();
                control.arg.clear();
            }
        }
        entry.controls.push_back(std::move(control));
    }
    return entry;
}

FuiToolEntry adjustments() {
    return {.image = "adj",
            .title = qtTrId("fui_title_adj"),
            .filterName = "adjust",
            .menuType = FuiMenuType::icons,
            .controlTitleStyle = ControlTitleStyle::box,
            .ownCancelOk = true,
            .controls = {
                slider("con", "fui_title_adj_con", "contrast"),
                slider("sat", "fui_title_adj_sat", "saturation"),
                slider("bri", "fui_title_adj_bri", "gamma"),
                slider("expo", "fui_title_adj_expo", "exposure"),
                slider("temp", "fui_title_adj_temp", "colorTemp"),
            }};
}

FuiToolEntry sharpen() {
    return {.image = "usm",
            .title = qtTrId("fui_title_usm"),
            .filterName = "usm",
            .pushPolicy = FuiPushPolicy::onControlOpen,
            .controls = {ownControl(FuiControlType::slider, "fui_title_usm", "val")}};
}

FuiToolEntry vignette() {
    return {.image = "vig",
            .title = qtTrId("fui_title_vig"),
            .filterName = "vignette",
            .pushPolicy = FuiPushPolicy::onControlOpen,
            .controls = {ownControl(FuiControlType::slider, "fui_title_vig", "val")}};
}

// The options are the preview's crop modes in case order; the tool pushes the rectangle itself.
FuiToolEntry crop() {
    return {.image = "crop",
            .title = qtTrId("fui_title_crop"),
            .filterName = "crop",
            .controlTitleStyle = ControlTitleStyle::none,
            .pushPolicy = FuiPushPolicy::onToolClose,
            .controls = {ownControl(FuiControlType::radio, "fui_title_crop", "",
                                    {
                                        option("crop_free", "fui_title_crop_free"),
                                        option("crop_orig", "fui_title_crop_orig"),
                                        option("crop_1_1", "fui_title_crop_1_1"),
                                        option("crop_3_4", "fui_title_crop_3_4"),
                                        option("crop_4_3", "fui_title_crop_4_3"),
                                        option("crop_2_3", "fui_title_crop_2_3"),
                                        option("crop_3_2", "fui_title_crop_3_2"),
                                        option("crop_9_16", "fui_title_crop_9_16"),
                                        option("crop_16_9", "fui_title_crop_16_9"),
                                        option("crop_4_5", "fui_title_crop_4_5"),
                                        option("crop_5_4", "fui_title_crop_5_4"),
                                    })}};
}

// Each channel's slider runs from the channel's colour to its complement.
FuiControlInfo channel(const char* image, const char* titleId, const char* arg, Rgba colour,
                       Rgba complement) {
    FuiControlInfo control = slider(image, titleId, arg);
    control.trackColors = {colour.qcolor(), complement.qcolor()};
    return control;
}

FuiToolEntry balance() {
    return {.image = "bal",
            .title = qtTrId("fui_title_bal"),
            .filterName = "balance",
            .menuType = FuiMenuType::icons,
            .controlTitleStyle = ControlTitleStyle::box,
            .ownCancelOk = true,
            .controls = {
                channel("bal_r", "fui_title_bal_r", "r", Color::balanceRed, Color::balanceCyan),
                channel("bal_g", "fui_title_bal_g", "g", Color::balanceGreen, Color::balanceMagenta),
                channel("bal_b", "fui_title_bal_b", "b", Color::balanceBlue, Color::balanceYellow),
            }};
}

// The slider turns by up to 20 degrees either way, anticlockwise to the left.
FuiToolEntry freeRotation() {
    FuiControlInfo angle = ownControl(FuiControlType::slider, "fui_title_frot", "rot");
    angle.scale = {.atLeft = 20, .atRight = -20};
    return {.image = "frot",
            .title = qtTrId("fui_title_frot"),
            .filterName = "freeRot",
            .pushPolicy = FuiPushPolicy::onToolClose,
            .controls = {angle}};
}

FuiToolEntry flip() {
    return {.image = "flip",
            .title = qtTrId("fui_title_flip"),
            .filterName = "flip",
            .controls = {ownControl(FuiControlType::radio, "fui_title_flip", "dir",
                                    {
                                        option("orig", "fui_title_flip_orig", 0),
                                        option("fliph", "fui_title_flip_hor", 1),
                                        option("flipv", "fui_title_flip_ver", 2),
                                    })}};
}

FuiToolEntry quickRotation() {
    return {.image = "qrot",
            .title = qtTrId("fui_title_qrot"),
            .filterName = "quickRot",
            .controls = {ownControl(FuiControlType::radio, "fui_title_qrot", "rot",
                                    {
                                        option("orig", "fui_title_qrot_orig", 0),
                                        option("qrot270", "fui_title_qrot_270", 270),
                                        option("qrot90", "fui_title_qrot_90", 90),
                                        option("qrot180", "fui_title_qrot_180", 180),
                                    })}};
}

std::unique_ptr<FuiFilter> makeTool(FuiToolEntry entry) {
    std::string filter = entry.filterName;
    if (filter == "lut") return std::make_unique<FuiFilterLut>(std::move(entry));
    if (filter == "fx") return std::make_unique<FuiFilterFx>(std::move(entry));
    if (filter == "crop") return std::make_unique<FuiFilterCrop>(std::move(entry));
    if (filter == "freeRot") return std::make_unique<FuiFilterFreeRot>(std::move(entry));
    return std::make_unique<FuiFilter>(std::move(entry));
}

}  // namespace

std::vector<FuiToolEntry> fuiCatalogEntries() {
    return {hdr(),     looks(),   effects(),      adjustments(), sharpen(),      vignette(),
            crop(),    balance(), freeRotation(), flip(),        quickRotation()};
}

FuiToolEntry fuiCatalogEntry(const std::string& filterName) {
    for (FuiToolEntry& entry : fuiCatalogEntries())
        if (entry.filterName == filterName) return std::move(entry);
    return {};
}

QKeySequence fuiToolShortcut(const std::string& filterName) {
    static const std::map<std::string, Qt::Key> keys = {
        {"hdr", Qt::Key_H},     {"lut", Qt::Key_L},      {"fx", Qt::Key_E},      {"adjust", Qt::Key_A},
        {"usm", Qt::Key_K},     {"vignette", Qt::Key_V}, {"crop", Qt::Key_C},    {"balance", Qt::Key_B},
        {"freeRot", Qt::Key_T}, {"flip", Qt::Key_F},     {"quickRot", Qt::Key_R},
    };
    auto key = keys.find(filterName);
    return key != keys.end() ? QKeySequence(key->second) : QKeySequence();
}

QString fuiToolTip(const FuiToolEntry& entry) {
    QKeySequence key = fuiToolShortcut(entry.filterName);
    if (key.isEmpty()) return entry.title;
    return qtTrId("fui_tip_tool").arg(entry.title, key.toString(QKeySequence::NativeText));
}

std::vector<std::unique_ptr<FuiFilter>> makeFuiCatalog() {
    std::vector<std::unique_ptr<FuiFilter>> tools;
    for (FuiToolEntry& entry : fuiCatalogEntries()) tools.push_back(makeTool(std::move(entry)));
    return tools;
}
