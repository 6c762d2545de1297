#include "engine/core/ZrArgsHolder.h"

#include <utility>

namespace ZrEngine {

void ArgsHolder::replace(std::unique_ptr<ZrFilterArgs> args) {
    std::unique_ptr<ZrFilterArgs> previous;
    {
        std::lock_guard lock(mutex());
        previous = std::exchange(mPending, std::move(args));
    }
}

void ArgsHolder::discard() { replace(nullptr); }

std::unique_ptr<ZrFilterArgs> ArgsHolder::take() {
    std::lock_guard lock(mutex());
    return std::move(mPending);
}

}  // namespace ZrEngine
