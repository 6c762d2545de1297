/*
 * Starts other programs for the tests and collects what they say. A program can be run to its end
 * with given input, limits and a deadline, started in the background with its streams on
 * /dev/null, or started as a server that reports one line through an inherited pipe. Argument and
 * environment arrays are built in the parent beforehand, and pipes are opened close-on-exec, so a
 * child keeps just the ends meant for it. runChild reaps its own process; a pid from the other two
 * stays with the caller, and stopServer ends and reaps it.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>

extern char** environ;

namespace test {

namespace {

// Owns the strings behind an argv or envp array built before fork (the child may not allocate).
struct CStrings {
    std::vector<std::string> strings;
    std::vector<char*> pointers;

    // The pointers are taken once the strings are in their final place and refer into them, so
    // neither vector may change afterwards. The closing null is how exec finds the end.
    explicit CStrings(std::vector<std::string> values) : strings(std::move(values)) {
        for (std::string& value : strings) pointers.push_back(value.data());
        pointers.push_back(nullptr);
    }
};

std::vector<std::string> environmentWith(const std::vector<std::string>& extraEnv) {
    // Keyed by name, so an extra entry replaces the inherited one: with A=1 in the environment and
    // A=2 in extraEnv, the child sees A=2 alone.
    std::map<std::string, std::string> byName;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        byName[text.substr(0, text.find('='))] = text;
    }
    for (const std::string& text : extraEnv) byName[text.substr(0, text.find('='))] = text;
    std::vector<std::string> entries;
    for (auto& [name, text] : byName) entries.push_back(text);
    return entries;
}

}  // namespace

ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    CStrings args(argv);
    CStrings env(environmentWith(options.extraEnv));

    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        for (const ResourceLimit& limit : options.limits) {
            // Set after the fork, so the parent keeps its own limits. Soft and hard limit are the
            // same value.
            rlimit value{limit.value, limit.value};
            setrlimit(limit.resource, &value);
        }
        // The duplicates on 0, 1 and 2 do not carry the close-on-exec flag, so they survive execve
        // while the original pipe ends close.
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(args.pointers[0], args.pointers.data(), env.pointers.data());
        // Reached only if execve failed. _exit skips the exit handlers and stream buffers copied
        // from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or the reads below would never see end of
    // file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (!options.input.empty() && write(inPipe[1], options.input.data(), options.input.size()) < 0) {}
    close(inPipe[1]);

    ChildResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    int open = 2;
    while (open > 0) {
        // Worked out afresh each round, so the limit covers the whole run and output that keeps
        // trickling in cannot extend it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN, and the read must still happen to
            // find the end of the stream. poll itself skips the negative descriptors of finished
            // streams.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is reported as a shell does: SIGKILL, which is 9, gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

pid_t startChild(const std::vector<std::string>& argv) {
    CStrings args(argv);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(args.pointers[0], args.pointers.data());
        _exit(127);
    }
    return pid;
}

ReportingServer startReportingServer(const std::function<std::vector<std::string>(int fd)>& commandFor,
                                     const std::vector<std::string>& extraEnv) {
    ReportingServer server;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return server;
    // The write end alone is inherited, under the number the command names.
    int reportFd = dup(pipeFds[1]);
    close(pipeFds[1]);
    CStrings args(commandFor(reportFd));
    CStrings env(environmentWith(extraEnv));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args.pointers[0], &actions, nullptr, args.pointers.data(), env.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a server that exits without a line ends the read loop below
    // instead of leaving it waiting.
    close(reportFd);
    if (spawned == 0) {
        server.pid = pid;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') server.line += c;
    }
    close(pipeFds[0]);
    return server;
}

void stopServer(pid_t pid) {
    // kill takes 0 as the caller's own process group and -1 as every process it may signal, so the
    // pid of a failed start must not get there.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace test
