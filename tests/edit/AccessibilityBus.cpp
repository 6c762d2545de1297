#include "tests/edit/AccessibilityBus.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace test {

bool AccessibilityBus::ensure(std::string* error) {
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;

    std::string folder = (std::filesystem::temp_directory_path() / "tessel-bus-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        *error = "no folder for the session bus";
        return false;
    }
    mRuntimeFolder = folder;
    // The bus launcher it activates puts the accessibility bus's socket in the runtime folder;
    // the daemon writes its address once it accepts connections.
    ReportingServer server = startReportingServer(
        [](int fd) {
            return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            "--print-address=" + std::to_string(fd)};
        },
        {"XDG_RUNTIME_DIR=" + folder});
    mPid = server.pid;
    if (server.pid == 0) {
        *error = "dbus-daemon cannot be started (is dbus installed?)";
        return false;
    }
    if (server.line.empty()) {
        *error = "dbus-daemon did not report an address";
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", server.line.c_str(), 1);
    return true;
}

AccessibilityBus::~AccessibilityBus() {
    // The accessibility bus and its registry end with the session bus that started them.
    stopServer(mPid);
    if (!mRuntimeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(mRuntimeFolder, ignored);
    }
}

}  // namespace test
