#pragma once

// One tool of the editing screen: at once its catalog entry (icon, title, controls) and its
// binding to the engine (which filter it pushes, under which argument names, from which start
// values), with the editing protocol that turns control moves into push, setArgs and pop.
//
// Calls arrive on the GUI thread in this order, which the tool widget guarantees:
//   filterOpened
//     (controlOpened  (progressChanged | radioItemSelected |
//                      sliderSetItemOpened sliderSetItemProgressChanged* sliderSetItemClosed)*
//      controlClosed)*
//   filterClosed
// The one exception is the editing screen's undo, which sends controlClosed(false) to the open
// tool even when none of its controls is open, and then closes the tool.
//
// The three argument maps are a three-level undo: args holds what was accepted since the tool
// opened, currentArgs the open control's values, currentItemArgs the open slider-set item's.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>

#include "app/fui/FuiTypes.h"
#include "engine/api/Engine.h"

class FuiDelegate;

using FuiArgs = ZrFilterArgsMap;

class FuiFilter {
public:
    FuiFilter() = default;
    virtual ~FuiFilter() = default;
    FuiFilter(const FuiFilter&) = delete;
    FuiFilter& operator=(const FuiFilter&) = delete;

    // Adds what the engine needs beyond the tool's own maps; only the copy sent is changed.
    virtual void prepareRenderArgs(FuiArgs& args);
    // Pushes the tool's filter the first time, replaces its arguments afterwards, and asks for
    // a frame.
    virtual void render(const FuiArgs& renderArgs);
    virtual void filterOpened();
    virtual void filterClosed();
    virtual void controlOpened(int control);
    virtual void controlClosed(bool ok);
    virtual void progressChanged(double value);
    // Track colours of a slider: first below the thumb, then the rest.
    virtual std::pair<QColor, QColor> sliderColors();
    virtual void radioItemSelected(int option);
    virtual void sliderSetItemOpened(int item);
    virtual void sliderSetItemClosed(bool ok);
    virtual void sliderSetItemProgressChanged(double value);
    // A fixed picture for a thumbnail menu entry; null when the tool has none.
    virtual QImage thumbForItem(int control);
    // The id a thumbnail menu entry is fetched and cached by; -1 when it has none.
    virtual int thumbIdForItem(int control);
    // Renders the thumbnail of an id; runs on a fetch thread. Null when it cannot.
    virtual QImage thumbForId(int id);

    // The argument the open slider edits.
    const std::string& sliderArgName() const;
    // Where an argument starts when the open control is opened afresh: the control's own start
    // value, else the tool's, else 0.5. A double-click returns a slider there.
    double startValue(const std::string& name) const;

    // Catalog fields, set by the subclass constructors.
    Engine* engine = nullptr;
    FuiDelegate* delegate = nullptr;
    QString image;
    QString title;
    bool hideWidgetTitle = false;
    ControlTitleStyle controlTitleStyle = ControlTitleStyle::hint;
    FuiMenuType menuType = FuiMenuType::none;
    bool prefetch = false;
    std::vector<FuiControlInfo> controls;
    std::string filterName = "NONE";
    std::vector<std::string> argNames;
    std::map<std::string, double> argDefaults;
    std::map<int, std::map<std::string, double>> controlArgDefaults;
    std::vector<double> radioArgValues;
    bool prePushFilter = false;
    bool prePushControl = false;
    bool singleArg = false;
    bool singleSelection = false;
    // The sliders' middle leaves the photo unchanged, so their value reads -100..+100.
    bool neutralAtHalf = false;

    // Editing state.
    int controlIndex = 0;
    int itemIndex = 0;
    double progress = 0;
    bool pushed = false;
    bool changed = false;
    bool finished = false;
    FuiArgs args;
    FuiArgs currentArgs;
    FuiArgs currentItemArgs;

protected:
    void requestRender();
    // A single slider control titled like the tool, for the tools without a menu.
    void addOwnControl(FuiControlType type, std::vector<FuiControlItemInfo> items = {});
};

// The number stored under a name, 0 when absent or not a number.
double fuiNumber(const FuiArgs& args, const std::string& name);
