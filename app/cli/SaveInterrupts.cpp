#include "app/cli/SaveInterrupts.h"

#include <pthread.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "engine/io/ZrAtomicFile.h"

namespace cli {
namespace {

// SIGUSR1 only wakes the watcher when the batch ends normally.
sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&set, signal);
    return set;
}

}  // namespace

std::set<std::string> outputFolders(const std::vector<std::string>& outputs) {
    std::set<std::string> folders;
    for (const std::string& output : outputs) {
        std::string folder = std::filesystem::path(output).parent_path().string();
        folders.insert(folder.empty() ? "." : folder);
    }
    return folders;
}

SaveInterrupts::SaveInterrupts(std::set<std::string> folders) : mFolders(std::move(folders)) {
    mStaleRemoved = removeLeftTemporaries(mFolders, ZrLeftBy::DeadProcesses, std::time(nullptr));

    sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, &mPreviousMask);
    try {
        mWatcher = std::thread([this] { watch(); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &mPreviousMask, nullptr);
        throw;
    }
}

SaveInterrupts::~SaveInterrupts() {
    mStopping = true;
    pthread_kill(mWatcher.native_handle(), SIGUSR1);
    mWatcher.join();
    pthread_sigmask(SIG_SETMASK, &mPreviousMask, nullptr);
}

void SaveInterrupts::watch() {
    sigset_t set = watchedSignals();
    int signal = 0;
    for (;;) {
        if (sigwait(&set, &signal) != 0) continue;
        if (signal != SIGUSR1) break;
        // Someone else's SIGUSR1 is not the end of the batch.
        if (mStopping) return;
    }
    // No save makes its file any more, and none is making one: what is left is removed, and
    // nothing comes after.
    refuseNewTemporaries();
    removeLeftTemporaries(mFolders, ZrLeftBy::ThisProcess);
    // End the way the signal ends a program, so the shell sees it.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace cli
