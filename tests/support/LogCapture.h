/*
 * Swaps in a log sink that stores lines instead of passing them on, and puts the previous sink
 * back at the end. A mutex guards the lines, so logging and reading may happen on different
 * threads.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/ZrLog.h"

namespace test {

// Collects the engine's log lines ("E ..." / "I ...") while it lives.
class LogCapture {
public:
    LogCapture() {
        mPrevious = zr::setLogSink([this](const std::string& line) {
            std::lock_guard lock(mMutex);
            mLines.push_back(line);
        });
    }
    // Nested captures must end in reverse order, or a sink pointing at a dead capture is
    // reinstalled.
    ~LogCapture() { zr::setLogSink(std::move(mPrevious)); }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mMutex);
        return mLines;
    }
    // Matches whole lines, including the level prefix, not parts of them.
    bool contains(const std::string& line) const {
        std::lock_guard lock(mMutex);
        for (const std::string& each : mLines)
            if (each == line) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(mMutex);
        mLines.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
    zr::LogSink mPrevious;
};

}  // namespace test
