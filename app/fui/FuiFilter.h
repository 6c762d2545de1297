#pragma once

// One tool of the editing screen at work: its catalog entry (immutable, FuiTypes.h), its
// filter's declarations of the arguments the entry names, and the editing state that the
// protocol below turns control moves into push, setArgs and pop with. When the tool pushes is
// the entry's FuiPushPolicy.
//
// Calls arrive on the GUI thread in this order, which the tool widget guarantees:
//   filterOpened
//     (controlOpened  (progressChanged | radioItemSelected |
//                      sliderSetItemOpened sliderSetItemProgressChanged* sliderSetItemClosed)*
//      controlClosed)*
//   filterClosed
// The one exception is the editing screen's undo, which sends controlClosed(false) to the open
// tool even when none of its controls is open, and then closes the tool. A tool whose entry has
// its own cancel and ok gets toolAnswered between its last controlClosed and filterClosed.
//
// The three argument maps are a three-level undo: args holds what was accepted since the tool
// opened, currentArgs the open control's values, currentItemArgs the open slider-set item's.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>

#include "app/fui/FuiTypes.h"
#include "engine/api/Engine.h"

class FuiDelegate;

using FuiArgs = ZrFilterArgsMap;

class FuiFilter {
    // First, so that the references below bind to them made.
    const FuiToolEntry mEntry;
    const std::vector<FuiArgDecl> mArgs;

public:
    explicit FuiFilter(FuiToolEntry entry);
    virtual ~FuiFilter() = default;
    FuiFilter(const FuiFilter&) = delete;
    FuiFilter& operator=(const FuiFilter&) = delete;

    // Adds the chosen control's value of the entry's choice argument; only the copy sent is
    // changed.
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
    // The tool's own ok or cancel (entries with ownCancelOk), with none of its controls open:
    // ok keeps what the tool pushed, cancel pops it. The tool is closed next.
    virtual void toolAnswered(bool ok);
    // A fixed picture for a thumbnail menu entry; null when the tool has none.
    virtual QImage thumbForItem(int control);
    // The id a thumbnail menu entry is fetched and cached by; -1 when it has none.
    virtual int thumbIdForItem(int control);
    // Renders the thumbnail of an id; runs on a fetch thread. Null when it cannot.
    virtual QImage thumbForId(int id);

    const FuiToolEntry& entry() const { return mEntry; }
    const FuiControlInfo& control(int position) const { return mEntry.controls.at(static_cast<size_t>(position)); }
    // The arguments the tool edits, as its filter declares them.
    const std::vector<FuiArgDecl>& toolArgs() const { return mArgs; }
    // The declaration of one of them, or null.
    const FuiArgDecl* toolArg(const std::string& name) const;

    // The argument the open slider edits: the open control's, or its open item's.
    const std::string& sliderArgName() const;
    // Where the open slider starts when its control opens afresh, as a slider position: the
    // control's own start value, else the filter's default. A double-click returns it there.
    double startPosition(const std::string& name) const;
    // Whether the open slider's middle leaves the photo unchanged, so its value reads
    // -100..+100.
    bool sliderNeutralAtHalf(const std::string& name) const;

    Engine* engine = nullptr;
    FuiDelegate* delegate = nullptr;
    // The entry's, for the callers that look a tool up by its filter.
    const std::string& filterName = mEntry.filterName;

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
    // Told when one of the tool's controls opens (true) and closes (false).
    std::function<void(bool open)> controlShown;

protected:
    void requestRender();
    // The scale of the open slider: the open control's, or none for a slider-set item.
    FuiSliderScale sliderScale() const;
};

// The number stored under a name, 0 when absent or not a number.
double fuiNumber(const FuiArgs& args, const std::string& name);
