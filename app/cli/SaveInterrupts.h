#pragma once

// What a batch leaves in its output folders when it is stopped. While one is alive, Ctrl-C,
// TERM and HUP remove this process's hidden temporary save files from the folders before the
// process ends by the same signal; creating one first removes the temporaries that an earlier
// run killed outright (kill -9) left there: those of a process that no longer runs, older than
// this run, and that carry this host in their names (an output folder shared by several hosts
// keeps the others' saves).

#include <atomic>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cli {

class SaveInterrupts {
public:
    // Must be created before any other thread of the batch, which inherit its signal mask.
    // Throws std::system_error when its thread cannot be made.
    explicit SaveInterrupts(std::set<std::string> folders);
    // Restores the signal mask of the calling thread.
    ~SaveInterrupts();
    SaveInterrupts(const SaveInterrupts&) = delete;
    SaveInterrupts& operator=(const SaveInterrupts&) = delete;

    // How many stale temporaries the constructor removed.
    int staleRemoved() const { return mStaleRemoved; }

private:
    void watch();

    std::set<std::string> mFolders;
    sigset_t mPreviousMask;
    int mStaleRemoved = 0;
    std::atomic<bool> mStopping{false};
    std::thread mWatcher;
};

// The folders the outputs go into ("." for a bare name).
std::set<std::string> outputFolders(const std::vector<std::string>& outputs);

}  // namespace cli
