/*
 * Carries out the editing protocol shared by the tools, turning each move into one engine filter
 * that is pushed once and then updated. A move writes to the innermost open argument map and
 * renders that map; ok copies it one level out, and cancel renders the outer level again or pops
 * the filter. The flags pushed and changed decide at closing whether the filter stays.
 */
#include "app/fui/FuiFilter.h"

#include "app/base/Color.h"
#include "app/fui/FuiDelegate.h"

double fuiNumber(const FuiArgs& args, const std::string& name) {
    auto found = args.find(name);
    if (found == args.end()) return 0;
    const double* number = std::get_if<double>(&found->second);
    return number ? *number : 0;
}

void FuiFilter::prepareRenderArgs(FuiArgs&) {}

void FuiFilter::render(const FuiArgs& renderArgs) {
    // A copy, so that what prepareRenderArgs adds never gets into the maps used for undo.
    FuiArgs sent = renderArgs;
    prepareRenderArgs(sent);
    if (!pushed) {
        if (engine) engine->push(filterName, sent);
        // Records that the push was asked for: the tool never pushes twice in one opening.
        pushed = true;
    } else if (engine) {
        engine->setArgs(sent);
    }
    requestRender();
}

void FuiFilter::filterOpened() {
    pushed = false;
    changed = false;
    finished = false;
    controlIndex = 0;
    itemIndex = 0;
    for (const std::string& name : argNames) {
        auto found = argDefaults.find(name);
        // An argument without a default of its own starts at 0.5, the middle of the slider.
        args[name] = found == argDefaults.end() ? 0.5 : found->second;
    }
    if (prePushFilter) {
        render(args);
        // Opening such a tool already counts as a change, so filterClosed leaves the filter on
        // even if no control is used.
        changed = true;
    }
}

void FuiFilter::filterClosed() {
    // Covers a filter pushed only as a preview: after a slider is moved and cancelled it is still
    // on the engine with the old values, and is popped here.
    if (pushed && !changed) {
        if (engine) engine->pop();
        requestRender();
    }
}

void FuiFilter::controlOpened(int control) {
    controlIndex = control;
    itemIndex = 0;
    currentArgs = args;
    auto startValues = controlArgDefaults.find(control);
    const FuiControlInfo& info = controls.at(static_cast<size_t>(control));
    if (info.type == FuiControlType::slider) {
        // A single-selection tool starts from the control's own values; other tools carry on from
        // what was accepted. Only the first argument is replaced, hence the singleArg condition.
        if (singleSelection && singleArg && startValues != controlArgDefaults.end()) {
            auto value = startValues->second.find(argNames.front());
            if (value != startValues->second.end()) currentArgs[argNames.front()] = value->second;
        }
    } else if (info.type == FuiControlType::sliderSet) {
        if (singleSelection && startValues != controlArgDefaults.end()) {
            for (const std::string& name : argNames) {
                auto value = startValues->second.find(name);
                if (value != startValues->second.end()) currentArgs[name] = value->second;
            }
        }
    }
    if (info.type == FuiControlType::slider) progress = fuiNumber(currentArgs, sliderArgName());
    if (prePushControl) render(currentArgs);
}

void FuiFilter::controlClosed(bool ok) {
    if (ok) {
        args = currentArgs;
        changed = true;
        if (singleSelection) finished = true;
    } else if (prePushControl) {
        if (engine) engine->pop();
        // Cleared so that the next control opened pushes the filter afresh instead of setting
        // arguments on one that was popped.
        pushed = false;
        requestRender();
    } else {
        // Puts the accepted values back. If nothing was pushed yet, this pushes the filter, and
        // filterClosed pops it again unless something is accepted.
        render(args);
    }
    currentArgs.clear();
}

void FuiFilter::progressChanged(double value) {
    progress = value;
    currentArgs[sliderArgName()] = value;
    render(currentArgs);
}

std::pair<QColor, QColor> FuiFilter::sliderColors() { return {Color::slider.qcolor(), Color::slider.qcolor()}; }

void FuiFilter::radioItemSelected(int option) {
    itemIndex = option;
    // The control picks the argument and the option picks the value: option 2 of control 1 stores
    // radioArgValues[2] under argNames[1].
    currentArgs[argNames.at(static_cast<size_t>(controlIndex))] = radioArgValues.at(static_cast<size_t>(option));
    render(currentArgs);
}

void FuiFilter::sliderSetItemOpened(int item) {
    itemIndex = item;
    currentItemArgs = currentArgs;
    progress = fuiNumber(currentItemArgs, argNames.at(static_cast<size_t>(item)));
}

void FuiFilter::sliderSetItemClosed(bool ok) {
    // On ok the engine already shows the item's values.
    if (ok)
        currentArgs = currentItemArgs;
    else
        render(currentArgs);
    currentItemArgs.clear();
}

void FuiFilter::sliderSetItemProgressChanged(double value) {
    progress = value;
    currentItemArgs[argNames.at(static_cast<size_t>(itemIndex))] = value;
    render(currentItemArgs);
}

QImage FuiFilter::thumbForItem(int) { return {}; }

int FuiFilter::thumbIdForItem(int) { return -1; }

QImage FuiFilter::thumbForId(int) { return {}; }

const std::string& FuiFilter::sliderArgName() const {
    // With singleArg every control edits the first argument; otherwise control 2 edits
    // argNames[2].
    return singleArg ? argNames.front() : argNames.at(static_cast<size_t>(controlIndex));
}

// Does not look at singleSelection, so it can differ from the value the control opened with.
double FuiFilter::startValue(const std::string& name) const {
    auto control = controlArgDefaults.find(controlIndex);
    if (control != controlArgDefaults.end()) {
        auto value = control->second.find(name);
        if (value != control->second.end()) return value->second;
    }
    auto value = argDefaults.find(name);
    return value == argDefaults.end() ? 0.5 : value->second;
}

void FuiFilter::requestRender() {
    if (delegate) delegate->requestRender();
}

void FuiFilter::addOwnControl(FuiControlType type, std::vector<FuiControlItemInfo> items) {
    // The title is taken now, so a constructor must set it before calling this.
    controls.push_back({type, QString(), title, std::move(items)});
}
