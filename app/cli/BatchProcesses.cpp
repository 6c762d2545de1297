#include "app/cli/BatchProcesses.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>

#include "app/cli/BatchFrames.h"
#include "app/cli/BatchWorker.h"
#include "app/cli/RasterThreads.h"
#include "engine/io/ZrAtomicFile.h"
#include "engine/io/ZrLoadMemory.h"

extern char** environ;

namespace cli {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
// A worker takes its files one at a time, each a lone file, which streams into the source
// texture where it can.
constexpr ZrLoadUse kWorkerLoad = ZrLoadUse::streamedRender;

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    // The file it works on.
    std::optional<size_t> file;
    // Bytes read that do not yet make a whole frame.
    std::string buffer;
};

std::vector<std::string> workerEnvironment(int rasterThreads) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    if (!std::getenv(kRasterThreadsVariable))
        environment.push_back(std::string(kRasterThreadsVariable) + "=" + std::to_string(rasterThreads));
    return environment;
}

class ProcessBatch {
public:
    ProcessBatch(const std::vector<BatchFile>& files, const BatchSettings& settings, const WorkerPlan& plan,
                 const FileDone& fileDone, const StrayLine& strayLine)
        : mFiles(files),
          mPlan(plan),
          mFileDone(fileDone),
          mStrayLine(strayLine),
          mOutcomes(files.size()),
          mMemory(files.size(), 0),
          mNeed(files.size()),
          mOrder(largestFirst(files)),
          mSetup(setupFrame({settings, plan.outputFolders})),
          mEnvironment(workerEnvironment(plan.rasterThreads)),
          mFolders(plan.outputFolders.begin(), plan.outputFolders.end()),
          mMaxSide(settings.maxSide) {}

    std::vector<FileOutcome> run() {
        while (mFinished < mFiles.size()) {
            dispatch();
            if (mFinished == mFiles.size()) break;
            waitForAnswers();
        }
        for (Worker& worker : mWorkers) release(worker);
        reapReleased();
        return std::move(mOutcomes);
    }

private:
    // Sends files to idle workers while the memory budget has room, largest first.
    void dispatch() {
        while (mNext < mFiles.size()) {
            const size_t index = mOrder[mNext];
            if (!mNeed[index])
                mNeed[index] = std::min<uint64_t>(zrLoadMemoryBytes(mFiles[index].input, mMaxSide, kWorkerLoad),
                                                  kBatchMemoryBudget);
            if (*mNeed[index] > mFreeMemory) return;
            Worker* worker = idleWorker();
            if (!worker || mOrder[mNext] != index) return;
            mMemory[index] = *mNeed[index];
            mFreeMemory -= mMemory[index];
            ++mNext;
            worker->file = index;
            if (!writeFrame(worker->fd, fileFrame(index, mFiles[index]))) ended(*worker);
        }
        // A worker ends by giving back its whole memory, tens of milliseconds for a few hundred
        // megabytes: those left without work end while the others finish theirs, and all at
        // once rather than one after another at the end of the batch.
        for (Worker& worker : mWorkers)
            if (!worker.file) release(worker);
    }

    Worker* idleWorker() {
        for (Worker& worker : mWorkers)
            if (worker.fd >= 0 && !worker.file) return &worker;
        if (mWorkers.size() >= mPlan.workers && std::none_of(mWorkers.begin(), mWorkers.end(),
                                                             [](const Worker& w) { return w.fd < 0; }))
            return nullptr;
        return start();
    }

    // A new worker in a free place; nothing when none can be started (the next file fails
    // with the reason).
    Worker* start() {
        auto place = std::find_if(mWorkers.begin(), mWorkers.end(), [](const Worker& w) { return w.fd < 0; });
        Worker& worker = place != mWorkers.end() ? *place : mWorkers.emplace_back();
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return failStart(std::strerror(errno));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 onto the fixed descriptor clears close-on-exec there; the batch's own end and
        // every other worker's close at exec.
        posix_spawn_file_actions_adddup2(&actions, ends[1], kBatchWorkerFd);
        const std::string fdText = std::to_string(kBatchWorkerFd);
        const std::string parentText = std::to_string(::getpid());
        std::vector<char*> argv{const_cast<char*>(mPlan.program.c_str()), const_cast<char*>(kBatchWorkerFlag),
                                const_cast<char*>(fdText.c_str()), const_cast<char*>(parentText.c_str()), nullptr};
        std::vector<char*> envp;
        for (std::string& entry : mEnvironment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int status = posix_spawn(&pid, mPlan.program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (status != 0) {
            ::close(ends[0]);
            return failStart(std::strerror(status));
        }
        worker = Worker{pid, ends[0], std::nullopt, {}};
        if (!writeFrame(worker.fd, mSetup)) return failStart(workerEndReason(stop(worker)));
        return &worker;
    }

    // The file that would have gone to the worker fails instead, so the batch still moves on.
    Worker* failStart(const std::string& why) {
        const size_t index = mOrder[mNext++];
        finish(index, failure("cannot start a worker process: " + why));
        return nullptr;
    }

    static FileOutcome failure(const std::string& reason) {
        FileOutcome outcome;
        outcome.reason = reason;
        return outcome;
    }

    void waitForAnswers() {
        std::vector<pollfd> polled;
        std::vector<Worker*> owners;
        for (Worker& worker : mWorkers) {
            if (worker.fd < 0) continue;
            polled.push_back({worker.fd, POLLIN, 0});
            owners.push_back(&worker);
        }
        if (polled.empty()) return;
        if (::poll(polled.data(), polled.size(), -1) < 0) return;
        for (size_t i = 0; i < polled.size(); ++i)
            if (polled[i].revents != 0) read(*owners[i]);
    }

    void read(Worker& worker) {
        char chunk[kReadChunk];
        const ssize_t got = ::read(worker.fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) return;
        if (got <= 0) return ended(worker);
        worker.buffer.append(chunk, static_cast<size_t>(got));
        std::string payload;
        bool valid = true;
        while (takeFrame(worker.buffer, payload, valid))
            if (!answer(worker, payload)) return ended(worker, "sent a malformed answer");
        if (!valid) ended(worker, "sent a malformed answer");
    }

    bool answer(Worker& worker, const std::string& payload) {
        const std::optional<FrameKind> kind = frameKind(payload);
        if (kind == FrameKind::Line) {
            std::string line;
            if (!readLine(payload, line)) return false;
            // Every worker says what concerns them all (no GPU context, say): once is enough.
            if (mStrayLines.insert(line).second) mStrayLine(line);
            return true;
        }
        FileDoneFrame done;
        if (kind != FrameKind::Done || !readDone(payload, done) || worker.file != done.index) return false;
        worker.file.reset();
        finish(done.index, std::move(done.outcome));
        return true;
    }

    // The worker is gone or is given up on: its file fails with the way it ended.
    void ended(Worker& worker, const std::string& misbehaved = {}) {
        if (!misbehaved.empty()) ::kill(worker.pid, SIGKILL);
        const int status = stop(worker);
        // What it was writing is left under a temporary name; nobody else will remove it.
        removeLeftTemporaries(mFolders, ZrLeftBy::DeadProcesses);
        if (!worker.file) return;
        const size_t index = *worker.file;
        worker.file.reset();
        finish(index, failure("cannot process the image: " +
                              (misbehaved.empty() ? workerEndReason(status) : "its worker process " + misbehaved)));
    }

    // Closes the worker's socket, the end of its work; it is waited for by reapReleased.
    void release(Worker& worker) {
        if (worker.fd < 0) return;
        ::close(worker.fd);
        worker.fd = -1;
        worker.buffer.clear();
        mReleased.push_back(worker.pid);
    }

    void reapReleased() {
        for (const pid_t pid : mReleased) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        mReleased.clear();
    }

    // Closes the worker's socket (the end of its work) and waits for it; its wait status.
    int stop(Worker& worker) {
        if (worker.fd < 0) return 0;
        ::close(worker.fd);
        worker.fd = -1;
        worker.buffer.clear();
        int status = 0;
        while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    void finish(size_t index, FileOutcome outcome) {
        mOutcomes[index] = std::move(outcome);
        mFreeMemory += mMemory[index];
        mMemory[index] = 0;
        ++mFinished;
        mFileDone(index, mOutcomes[index]);
    }

    const std::vector<BatchFile>& mFiles;
    const WorkerPlan& mPlan;
    const FileDone& mFileDone;
    const StrayLine& mStrayLine;
    std::vector<FileOutcome> mOutcomes;
    // What each admitted file holds of the budget until it finishes.
    std::vector<uint64_t> mMemory;
    // What each file will hold, once asked.
    std::vector<std::optional<uint64_t>> mNeed;
    // The files in the order they are handed out; mNext counts the ones that were.
    const std::vector<size_t> mOrder;
    const std::string mSetup;
    std::vector<std::string> mEnvironment;
    const std::set<std::string> mFolders;
    const int mMaxSide;

    std::deque<Worker> mWorkers;
    // Workers whose socket is closed and which are not yet waited for.
    std::vector<pid_t> mReleased;
    std::set<std::string> mStrayLines;
    size_t mNext = 0;
    size_t mFinished = 0;
    uint64_t mFreeMemory = kBatchMemoryBudget;
};

}  // namespace

size_t workersWithinBudget(const std::vector<BatchFile>& files, int maxSide, size_t workers) {
    uint64_t largest = 0;
    const std::vector<size_t> order = largestFirst(files);
    for (size_t i = 0; i < order.size() && i < workers; ++i)
        largest = std::max(largest,
                           std::min<uint64_t>(zrLoadMemoryBytes(files[order[i]].input, maxSide, kWorkerLoad),
                                              kBatchMemoryBudget));
    if (largest == 0) return std::max<size_t>(workers, 1);
    return std::clamp<size_t>(static_cast<size_t>(kBatchMemoryBudget / largest), 1, std::max<size_t>(workers, 1));
}

std::vector<size_t> largestFirst(const std::vector<BatchFile>& files) {
    std::vector<uint64_t> bytes;
    for (const BatchFile& file : files) {
        struct stat status {};
        bytes.push_back(::stat(file.input.c_str(), &status) == 0 && S_ISREG(status.st_mode)
                            ? static_cast<uint64_t>(status.st_size)
                            : 0);
    }
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bytes[a] > bytes[b]; });
    return order;
}

size_t workersForEvenRounds(size_t files, size_t workers) {
    if (files == 0 || workers == 0) return 1;
    const size_t rounds = (files + workers - 1) / workers;
    return (files + rounds - 1) / rounds;
}

std::string workerEndReason(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        return "its worker process crashed (signal " + std::to_string(signal) + (name ? std::string(", ") + name : "") +
               ")";
    }
    if (WIFEXITED(status))
        return "its worker process ended with status " + std::to_string(WEXITSTATUS(status)) +
               " without finishing it";
    return "its worker process ended without finishing it";
}

std::vector<FileOutcome> runBatchInProcesses(const std::vector<BatchFile>& files, const BatchSettings& settings,
                                             const WorkerPlan& plan, const FileDone& fileDone,
                                             const StrayLine& strayLine) {
    if (files.empty()) return {};
    ProcessBatch batch(files, settings, plan, fileDone, strayLine);
    return batch.run();
}

}  // namespace cli
