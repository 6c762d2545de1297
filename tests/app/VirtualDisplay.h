#pragma once

#include <string>

#include <sys/types.h>

namespace test {

// An X server of our own (Xvfb) when DISPLAY is unset: it picks a free display number itself
// (-displayfd), DISPLAY points at it while it lives, and it is stopped on destruction.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // True when a display is there (already set, or started); error says why not.
    bool ensure(std::string* error);

private:
    pid_t mPid = 0;
};

}  // namespace test
