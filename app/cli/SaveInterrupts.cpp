#include "app/cli/SaveInterrupts.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <vector>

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

bool isRunning(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Removes the temporaries of the folders for which keep says no; returns how many went.
template <class Decide>
int removeTemporaries(const std::set<std::string>& folders, const Decide& remove) {
    int removed = 0;
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            int pid = 0;
            if (!isAtomicTemporaryName(entry->d_name, pid)) continue;
            std::string path = folder + "/" + entry->d_name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            if (remove(pid, info) && ::unlink(path.c_str()) == 0) ++removed;
        }
        ::closedir(dir);
    }
    return removed;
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
    const time_t runStart = std::time(nullptr);
    const int self = static_cast<int>(::getpid());
    // A temporary of a process that runs is still being written (by another job of the same
    // library, say); only the dead ones' are left over. The pid of this very process may have
    // been a killed run's before.
    mStaleRemoved = removeTemporaries(mFolders, [&](int pid, const struct stat& info) {
        return info.st_mtime < runStart && (pid == self || !isRunning(pid));
    });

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
    // Twice: a save that was opening its file during the first pass is caught by the second.
    const int self = static_cast<int>(::getpid());
    auto own = [self](int pid, const struct stat&) { return pid == self; };
    removeTemporaries(mFolders, own);
    removeTemporaries(mFolders, own);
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
