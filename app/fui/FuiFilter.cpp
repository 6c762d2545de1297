#include "app/fui/FuiFilter.h"

#include "app/base/Color.h"
#include "app/fui/FuiArgDecls.h"
#include "app/fui/FuiDelegate.h"

namespace {

// The policies that push with every opened control and pop when it is cancelled.
bool pushesPerControl(FuiPushPolicy policy) {
    return policy == FuiPushPolicy::onControlOpen || policy == FuiPushPolicy::onChoiceOpen;
}

}  // namespace

double fuiNumber(const FuiArgs& args, const std::string& name) {
    auto found = args.find(name);
    if (found == args.end()) return 0;
    const double* number = std::get_if<double>(&found->second);
    return number ? *number : 0;
}

FuiFilter::FuiFilter(FuiToolEntry entry) : mEntry(std::move(entry)), mArgs(fuiToolArgs(mEntry)) {}

const FuiArgDecl* FuiFilter::toolArg(const std::string& name) const {
    for (const FuiArgDecl& arg : mArgs)
        if (arg.name == name) return &arg;
    return nullptr;
}

void FuiFilter::prepareRenderArgs(FuiArgs& sent) {
    if (!mEntry.choiceArg.empty()) sent[mEntry.choiceArg] = static_cast<double>(control(controlIndex).choice);
}

void FuiFilter::render(const FuiArgs& renderArgs) {
    FuiArgs sent = renderArgs;
    prepareRenderArgs(sent);
    if (!pushed) {
        if (engine) engine->push(mEntry.filterName, sent);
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
    for (const FuiArgDecl& arg : mArgs) args[arg.name] = arg.defaultValue;
    if (mEntry.pushPolicy == FuiPushPolicy::onToolOpen) {
        render(args);
        // A tool with its own ok shows its default as a preview only.
        changed = !mEntry.ownCancelOk;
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

void FuiFilter::controlOpened(int position) {
    controlIndex = position;
    itemIndex = 0;
    currentArgs = args;
    const FuiControlInfo& info = control(position);
    for (const auto& [name, value] : info.startValues) currentArgs[name] = value;
    if (info.type == FuiControlType::slider) progress = info.scale.position(fuiNumber(currentArgs, info.arg));
    if (pushesPerControl(mEntry.pushPolicy)) render(currentArgs);
    if (controlShown) controlShown(true);
}

void FuiFilter::controlClosed(bool ok) {
    if (ok) {
        args = currentArgs;
        changed = true;
        if (mEntry.pushPolicy == FuiPushPolicy::onChoiceOpen) finished = true;
    } else if (pushesPerControl(mEntry.pushPolicy)) {
        if (engine) engine->pop();
        pushed = false;
        requestRender();
    } else {
        render(args);
    }
    currentArgs.clear();
    if (controlShown) controlShown(false);
}

void FuiFilter::toolAnswered(bool ok) {
    if (!pushed) return;
    if (ok) {
        changed = true;
        return;
    }
    if (engine) engine->pop();
    pushed = false;
    changed = false;
    requestRender();
}

void FuiFilter::progressChanged(double value) {
    progress = value;
    currentArgs[sliderArgName()] = sliderScale().value(value);
    render(currentArgs);
}

std::pair<QColor, QColor> FuiFilter::sliderColors() {
    const FuiControlInfo& info = control(controlIndex);
    if (info.trackColors) return *info.trackColors;
    return {Color::slider.qcolor(), Color::slider.qcolor()};
}

void FuiFilter::radioItemSelected(int option) {
    itemIndex = option;
    const FuiControlInfo& info = control(controlIndex);
    currentArgs[info.arg] = info.items.at(static_cast<size_t>(option)).value;
    render(currentArgs);
}

void FuiFilter::sliderSetItemOpened(int item) {
    itemIndex = item;
    currentItemArgs = currentArgs;
    progress = fuiNumber(currentItemArgs, sliderArgName());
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
    currentItemArgs[sliderArgName()] = value;
    render(currentItemArgs);
}

QImage FuiFilter::thumbForItem(int) { return {}; }

int FuiFilter::thumbIdForItem(int) { return -1; }

QImage FuiFilter::thumbForId(int) { return {}; }

const std::string& FuiFilter::sliderArgName() const {
    const FuiControlInfo& info = control(controlIndex);
    if (info.type == FuiControlType::sliderSet) return info.items.at(static_cast<size_t>(itemIndex)).arg;
    return info.arg;
}

FuiSliderScale FuiFilter::sliderScale() const {
    const FuiControlInfo& info = control(controlIndex);
    return info.type == FuiControlType::slider ? info.scale : FuiSliderScale{};
}

double FuiFilter::startPosition(const std::string& name) const {
    const FuiControlInfo& info = control(controlIndex);
    auto start = info.startValues.find(name);
    const FuiArgDecl* declared = toolArg(name);
    double value = start != info.startValues.end() ? start->second : declared ? declared->defaultValue : 0.5;
    return sliderScale().position(value);
}

bool FuiFilter::sliderNeutralAtHalf(const std::string& name) const {
    const FuiArgDecl* declared = toolArg(name);
    return declared && declared->neutral && sliderScale().value(0.5) == *declared->neutral;
}

void FuiFilter::requestRender() {
    if (delegate) delegate->requestRender();
}
