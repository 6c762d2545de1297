#pragma once

// Runs a program as a child process, so that whatever it does (crash, hang, exhaust a limit)
// never reaches the test process, and captures both of its output streams.

#include <sys/resource.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

struct ResourceLimit {
    int resource;  // RLIMIT_AS, RLIMIT_STACK, ...
    rlim_t value;
};

struct ChildOptions {
    std::vector<std::string> extraEnv;  // "NAME=value" replaces NAME in the test's environment
    std::vector<ResourceLimit> limits;
    std::string input;  // standard input; small inputs only, the pipe takes them whole
    int timeoutSeconds = 60;
};

struct ChildResult {
    int exitCode = -1;  // 128 + signal when it was killed
    bool timedOut = false;
    std::string out;
    std::string err;
};

// argv[0] is the program's path.
ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// Starts the program with its output discarded; the caller waits for the pid.
pid_t startChild(const std::vector<std::string>& argv);

// A server that says once, on a descriptor named on its command line, that it accepts
// connections, with the one line that reaches it (a display number, a bus address).
struct ReportingServer {
    pid_t pid = 0;     // 0 when it could not be started
    std::string line;  // empty when it ended or closed the descriptor without a line
};

// Starts commandFor(fd) in the background with its standard error discarded and waits for its
// line on fd; extraEnv as for runChild.
ReportingServer startReportingServer(const std::function<std::vector<std::string>(int fd)>& commandFor,
                                     const std::vector<std::string>& extraEnv = {});
// Ends it and waits for it.
void stopServer(pid_t pid);

}  // namespace test
