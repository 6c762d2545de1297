#pragma once

#include <mutex>

// Base of every engine object guarded by its own (non-recursive) mutex. Code locks the object
// for the duration of one operation; no operation holds two engine locks at once.
class ZrLockable {
public:
    ZrLockable() = default;
    ZrLockable(const ZrLockable&) = delete;
    ZrLockable& operator=(const ZrLockable&) = delete;
    virtual ~ZrLockable() = default;

    std::mutex& mutex() const { return mMutex; }

private:
    mutable std::mutex mMutex;
};
