#pragma once

// The data a tool is described by: what its controls are, how they are offered, which of its
// filter's arguments each edits, and when the tool pushes. A tool's entry names arguments only;
// their defaults, ranges and neutral values are what the filter declares (FuiArgDecls).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QString>

#include "engine/core/ZrArgDecl.h"

enum class FuiControlType : uint8_t { slider, radio, sliderSet };

// How a tool offers its controls when it opens: none opens its only control at once, icons a
// row of control icons in the small panel, thumbs a row of labelled pictures in the large one.
enum class FuiMenuType : uint8_t { none, icons, thumbs };

// How the title of an opened control is shown: not at all, as a transient hint above the
// panels, or as a fixed label in the small panel.
enum class ControlTitleStyle : uint8_t { none, hint, box };

// When a tool's filter goes on the engine stack, and when it comes off again.
enum class FuiPushPolicy : uint8_t {
    // The first slider move or option choice pushes; a cancelled control restores the accepted
    // values; closing the tool pops the filter unless an edit was accepted.
    onFirstChange,
    // Opening the tool pushes the filter with its defaults, which count as accepted: the filter
    // stays however the tool is closed.
    onToolOpen,
    // Opening a control pushes the filter (or updates it); cancelling the control pops it.
    onControlOpen,
    // As onControlOpen, where each control is one choice of the filter (a look, an effect):
    // accepting one finishes the tool.
    onChoiceOpen,
    // The tool pushes once, by itself, when it closes after an ok.
    onToolClose,
};

// How a slider's position 0..1 becomes its argument's value: linearly from the value at the
// left end to the value at the right end.
struct FuiSliderScale {
    double atLeft = 0;
    double atRight = 1;

    double value(double position) const { return atLeft + (atRight - atLeft) * position; }
    double position(double value) const { return (value - atLeft) / (atRight - atLeft); }
};

// One option of a radio control or one item of a slider set. image is an asset name.
struct FuiControlItemInfo {
    QString image;
    QString title;
    // A slider set's item: the argument its slider edits.
    std::string arg;
    // An option: the value it gives the control's argument.
    double value = 0;
};

struct FuiControlInfo {
    FuiControlType type = FuiControlType::slider;
    // Asset name of the control's icon in the tool's menu; empty for a menu-less tool's only
    // control and for looks and effects, whose menus show pictures.
    QString image;
    QString title;
    std::vector<FuiControlItemInfo> items;
    // The argument a slider edits or an option list sets; empty for a slider set (its items
    // name theirs) and for a control whose tool keeps its own values (crop).
    std::string arg;
    FuiSliderScale scale;
    // The value of the tool's choice argument this control stands for (a look's or effect's id).
    int32_t choice = 0;
    // Values that replace the tool's current ones when the control opens.
    std::map<std::string, double> startValues;
    // The slider's track below the thumb and above it; the accent colour on both when absent.
    std::optional<std::pair<QColor, QColor>> trackColors;
};

// A tool as the catalog lists it. Immutable once made: the editing state is the tool's own.
struct FuiToolEntry {
    // Asset name of the tool's icon in the main menu.
    QString image;
    QString title;
    // Registry name of the filter the tool pushes.
    std::string filterName;
    FuiMenuType menuType = FuiMenuType::none;
    ControlTitleStyle controlTitleStyle = ControlTitleStyle::hint;
    FuiPushPolicy pushPolicy = FuiPushPolicy::onFirstChange;
    // The tool's menu of sliders has a cancel and an ok of its own, as a control has: until the
    // ok, what the tool pushed (a default shown on opening too) is a preview that its cancel
    // takes back whole; closing the tool otherwise keeps only what a control's ok accepted.
    bool ownCancelOk = false;
    // A thumbnail menu whose pictures are rendered from the edit, fetched ahead of scrolling.
    bool prefetch = false;
    // The argument whose value the controls choose (the "id" of looks and effects); empty when
    // the controls are not choices.
    std::string choiceArg;
    std::vector<FuiControlInfo> controls;
};

// One argument of a tool's filter as the filter declares it.
struct FuiArgDecl {
    std::string name;
    double defaultValue;
    ZrArgRange range;
    // The value that leaves the image as it is, where there is one.
    std::optional<double> neutral;
    // One of zr::unit; empty for a plain number.
    std::string unit;
};

// A look or an effect as its menu lists it: the engine's id and the name shown as it is.
struct FuiNamedId {
    int32_t id;
    const char* name;
};
