/*
 * Starts Xvfb only when DISPLAY is unset or empty, and publishes the number it reports as the
 * process's DISPLAY.
 */
#include "tests/app/VirtualDisplay.h"

#include <cstdlib>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace test {

bool VirtualDisplay::ensure(std::string* error) {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') return true;
    // Xvfb writes its display number once it accepts connections.
    ReportingServer server = startReportingServer([](int fd) {
        return std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0", "1920x1080x24",
                                        "-nolisten", "tcp", "-noreset"};
    });
    // Stored before the checks below, so a server that started but reported nothing is still
    // stopped by the destructor.
    mPid = server.pid;
    if (server.pid == 0) {
        *error = "Xvfb cannot be started (is it installed?)";
        return false;
    }
    if (server.line.empty()) {
        *error = "Xvfb did not report a display";
        return false;
    }
    // The overwrite flag of 1 matters when DISPLAY exists but is empty.
    setenv("DISPLAY", (":" + server.line).c_str(), 1);
    return true;
}

VirtualDisplay::~VirtualDisplay() {
    stopServer(mPid);
}

}  // namespace test
