#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/ZrFilterArgs.h"
#include "base/ZrLockable.h"

namespace ZrEngine {

// A change as a frame took it: the arguments and the number of discards before the take.
struct TakenArgs {
    std::unique_ptr<ZrFilterArgs> args;
    uint64_t generation = 0;
};

// The argument change of the top filter waiting for the next frame, behind its own lock (the
// argument lock), so setting it never waits for a frame that holds the stack lock.
class ArgsHolder : public ZrLockable {
public:
    // Destroys any earlier pending change and keeps this one.
    void replace(std::unique_ptr<ZrFilterArgs> args);
    // Destroys the pending change: a push or pop must not hand it to another filter. Also
    // marks every change taken before as stale.
    void discard();
    // Hands the pending change over (no arguments when there is none) and leaves the holder
    // empty.
    TakenArgs take();
    // False once a discard happened after the take: a push or pop came between the take and the
    // stack lock, and the change was made for a filter that may no longer be the top. Asked
    // under the stack lock, which push and pop take only after their discard.
    bool stillCurrent(const TakenArgs& taken) const;

private:
    std::unique_ptr<ZrFilterArgs> mPending;
    uint64_t mGeneration = 0;
};

}  // namespace ZrEngine
