#include "engine/core/ZrFilterStack.h"

#include <algorithm>

#include "base/ZrLog.h"

ZrFilterStack::~ZrFilterStack() { clear(); }

namespace {

ZrFilterArgsMap givenValues(const ZrFilterArgs& args) {
    const auto* dict = dynamic_cast<const ZrFilterArgsDict*>(&args);
    return dict ? dict->values() : ZrFilterArgsMap{};
}

}  // namespace

bool ZrFilterStack::push(ZrFilterPtr filter, const std::string& name, const ZrFilterArgs& args) {
    if (!filter) return false;
    // Named first, so that a refusal says which filter refused.
    filter->name = name;
    if (!filter->parseArgs(args)) return false;
    filter->givenArgs = givenValues(args);
    filters.push_back(std::move(filter));
    deferredTail = 0;
    if (filters.size() == 1) {
        if (renderState > NeedsAll) renderState = NeedsAll;
    } else {
        // The output so far becomes the new filter's input.
        srcIndex = dstIndex;
        dstIndex = dstIndex == 1 ? 2 : 1;
        if (renderState == Done) {
            renderState = NeedsTop;
        } else if (renderState == NeedsTop) {
            // The previous top has not been rendered, and it is no longer the top.
            renderState = NeedsAll;
        }
    }
    lastOp = Pushed;
    return true;
}

bool ZrFilterStack::pop(const gpu::Renderer* renderer) {
    if (filters.empty()) return false;
    deferredTail = 0;
    // Only the popped filter was stale (a push or a change of the top without a frame since):
    // its input holds the output of the filters that remain, which is the output again.
    bool onlyPoppedWasStale = renderState == NeedsTop;
    filters.pop_back();
    if (!filters.empty() && (lastOp == Rendered || onlyPoppedWasStale)) {
        // The popped filter's input holds the new top's output.
        dstIndex = srcIndex;
        srcIndex = 0;
        if (onlyPoppedWasStale) renderState = Done;
        lastOutputSize = renderer ? renderer->textureSize(static_cast<int>(dstIndex)) : ZrSize{};
    } else if (renderState > NeedsAll) {
        renderState = NeedsAll;
    }
    lastOp = Popped;
    return true;
}

int32_t ZrFilterStack::topChangedState() const {
    // Only the bottom filter reads texture 0. A higher top with srcIndex 0 is what a pop right
    // after a render leaves: its input was the output of the filter below, which no texture
    // holds any more, so it cannot be rendered alone.
    bool inputHeld = filters.size() < 2 || srcIndex != 0;
    return inputHeld ? NeedsTop : NeedsAll;
}

bool ZrFilterStack::applyArgs(const ZrFilterArgs& args, int index) {
    if (filters.empty()) return false;
    if (index >= count()) return false;
    deferredTail = 0;
    if (index < 0) {
        if (renderState == Done) renderState = topChangedState();
    } else {
        int32_t stale = index == count() - 1 ? topChangedState() : NeedsAll;
        renderState = std::min(renderState, stale);
    }
    IZrFilter& filter = index < 0 ? *filters.back() : *filters[static_cast<size_t>(index)];
    // Every argument is read afresh, so the given ones replace the earlier ones.
    filter.givenArgs = givenValues(args);
    return filter.parseArgs(args);
}

void ZrFilterStack::clear() {
    while (!filters.empty()) filters.pop_back();
    deferredTail = 0;
    if (renderState > NeedsAll) renderState = NeedsAll;
    lastOp = Popped;
}

void ZrFilterStack::dump() const {
    zr::logInfo("%d filters", count());
    for (const ZrFilterPtr& filter : filters) filter->print();
}

std::string ZrFilterStack::trackString() const {
    std::string text;
    for (const ZrFilterPtr& filter : filters) {
        if (!text.empty()) text += "-";
        text += filter->name;
        std::string info = filter->trackInfo();
        if (!info.empty()) text += ":" + info;
    }
    return text;
}
