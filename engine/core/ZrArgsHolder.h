#pragma once

#include <memory>

#include "engine/core/ZrFilterArgs.h"
#include "base/ZrLockable.h"

namespace ZrEngine {

// The argument change of the top filter waiting for the next frame, behind its own lock (the
// argument lock), so setting it never waits for a frame that holds the stack lock.
class ArgsHolder : public ZrLockable {
public:
    // Destroys any earlier pending change and keeps this one.
    void replace(std::unique_ptr<ZrFilterArgs> args);
    // Destroys the pending change: a push or pop must not hand it to another filter.
    void discard();
    // Hands the pending change over (nullptr when there is none) and leaves the holder empty.
    std::unique_ptr<ZrFilterArgs> take();

private:
    std::unique_ptr<ZrFilterArgs> mPending;
};

}  // namespace ZrEngine
