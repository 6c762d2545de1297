/*
 * Passes argument changes through a single slot, where a newer one replaces an older, and counts
 * discards so that a taken change can be recognised as stale.
 */
#include "engine/core/ZrArgsHolder.h"

#include <utility>

namespace ZrEngine {

void ArgsHolder::replace(std::unique_ptr<ZrFilterArgs> args) {
    // Outlives the locked block, so the old arguments are destroyed after the unlock.
    std::unique_ptr<ZrFilterArgs> previous;
    {
        std::lock_guard lock(mutex());
        previous = std::exchange(mPending, std::move(args));
    }
}

void ArgsHolder::discard() {
    std::unique_ptr<ZrFilterArgs> previous;
    {
        std::lock_guard lock(mutex());
        previous = std::move(mPending);
        // Counts even with nothing pending, since the change may already be taken.
        ++mGeneration;
    }
}

TakenArgs ArgsHolder::take() {
    std::lock_guard lock(mutex());
    return {std::move(mPending), mGeneration};
}

bool ArgsHolder::stillCurrent(const TakenArgs& taken) const {
    std::lock_guard lock(mutex());
    return taken.generation == mGeneration;
}

}  // namespace ZrEngine
