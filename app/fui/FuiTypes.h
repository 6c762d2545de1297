#pragma once

// The data a tool is described by: what its controls are and how they are offered.

#include <cstdint>
#include <vector>

#include <QString>

enum class FuiControlType : uint8_t { slider, radio, sliderSet };

// How a tool offers its controls when it opens: none opens its only control at once, icons a
// row of control icons in the small panel, thumbs a row of labelled pictures in the large one.
enum class FuiMenuType : uint8_t { none, icons, thumbs };

// How the title of an opened control is shown: not at all, as a transient hint above the
// panels, or as a fixed label in the small panel.
enum class ControlTitleStyle : uint8_t { none, hint, box };

// One option of a radio control or one item of a slider set. image is an asset name.
struct FuiControlItemInfo {
    QString image;
    QString title;
};

struct FuiControlInfo {
    FuiControlType type = FuiControlType::slider;
    // Asset name of the control's icon in the tool's menu; empty for a menu-less tool's only
    // control and for looks and effects, whose menus show pictures.
    QString image;
    QString title;
    std::vector<FuiControlItemInfo> items;
};

// A look or an effect as its menu lists it: the engine's id and the name shown as it is.
struct FuiNamedId {
    int32_t id;
    const char* name;
};
