#pragma once

// Runs the real `tessel` binary in a child process, optionally under resource limits, and
// captures what it printed.

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

struct BinaryRun {
    int status = -1;  // exit code, or 128 + signal
    std::string out;
    std::string err;
};

struct ResourceLimit {
    int resource;  // RLIMIT_AS, RLIMIT_STACK, ...
    rlim_t value;
};

BinaryRun runBinary(const std::vector<std::string>& args, const std::vector<ResourceLimit>& limits = {},
                    const std::string& input = {});

// Starts the program with its output discarded; the caller waits for the pid.
pid_t startBinary(const std::vector<std::string>& args);

}  // namespace test
