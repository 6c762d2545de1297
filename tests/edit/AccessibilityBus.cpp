#include "tests/edit/AccessibilityBus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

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
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        *error = "pipe failed";
        return false;
    }
    // The bus launcher it activates puts the accessibility bus's socket in the runtime folder.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind("XDG_RUNTIME_DIR=", 0) != 0) variables.emplace_back(*entry);
    variables.push_back("XDG_RUNTIME_DIR=" + folder);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::string printAddress = "--print-address=" + std::to_string(pipeFds[1]);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", printAddress.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&mPid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        mPid = 0;
        *error = "dbus-daemon cannot be started (is dbus installed?)";
        return false;
    }
    // The daemon writes its address once it accepts connections.
    std::string busAddress;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') busAddress += c;
    close(pipeFds[0]);
    if (busAddress.empty()) {
        *error = "dbus-daemon did not report an address";
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
    return true;
}

AccessibilityBus::~AccessibilityBus() {
    // The accessibility bus and its registry end with the session bus that started them.
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
    if (!mRuntimeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(mRuntimeFolder, ignored);
    }
}

}  // namespace test
