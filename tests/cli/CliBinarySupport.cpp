/*
 * Runs the program with fork and execv. One function feeds it input through a pipe and gathers its
 * two output streams until both close or a deadline passes; the other just starts it and hands
 * back the pid.
 */
#include "tests/cli/CliBinarySupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace test {

BinaryRun runBinary(const std::vector<std::string>& args, const std::vector<ResourceLimit>& limits,
                    const std::string& input) {
    std::vector<std::string> argv = {TESSEL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers refer into argv, so argv must not change between here and execv.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    int outPipe[2], errPipe[2], inPipe[2];
    // Close-on-exec keeps the pipe ends out of the new program, except for the dup2 copies, which
    // do not inherit the flag. Otherwise the child would hold the write end of its own input and
    // never see it end.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the limits bind the child and not the test process.
        for (const ResourceLimit& limit : limits) {
            rlimit value{limit.value, limit.value};
            setrlimit(limit.resource, &value);
        }
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execv(pointers[0], pointers.data());
        // Reached only if execv failed. Unlike exit, _exit does not run the parent's exit handlers
        // or flush its copied buffers.
        _exit(127);
    }
    close(inPipe[0]);
    // While the parent held a write end, the reads below would never report end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    // Small inputs only: the pipe takes them whole before the child reads.
    if (!input.empty() && write(inPipe[1], input.data(), input.size()) < 0) {}
    close(inPipe[1]);

    BinaryRun run;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int open = 2;
    // Both streams are polled together, since a child blocked on a full error pipe would never
    // finish its output.
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // After an interrupted poll the remaining time is worked out anew.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream stops waking the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    // Also reaps a child killed at the deadline, which then reports 128 + 9 = 137.
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

pid_t startBinary(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TESSEL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    return pid;
}

}  // namespace test
