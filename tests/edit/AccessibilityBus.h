#pragma once

#include <string>

#include <sys/types.h>

namespace test {

// The session bus that assistive technology finds the accessibility bus through. With
// DBUS_SESSION_BUS_ADDRESS unset it starts a private one (its own runtime folder, so the
// accessibility bus it activates is ours alone) and stops it on destruction; either way Qt is
// told to export its accessibility tree without waiting for a screen reader to ask.
// Make one before the QApplication exists.
class AccessibilityBus {
public:
    AccessibilityBus() = default;
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // True when a session bus is there (already set, or started); error says why not.
    bool ensure(std::string* error);

private:
    pid_t mPid = 0;
    std::string mRuntimeFolder;
};

}  // namespace test
