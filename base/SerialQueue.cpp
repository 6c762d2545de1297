#include "base/SerialQueue.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "base/ZrLog.h"

namespace zr {

SerialQueue::SerialQueue(std::string label) : mLabel(std::move(label)) {
    // Held until mWorkerId is set: the worker needs this mutex to start, so no task can call
    // isCurrent() against an unset id.
    std::unique_lock lock(mMutex);
    mWorker = std::thread([this] { workerLoop(); });
    mWorkerId = mWorker.get_id();
    // Thread names are limited to 15 characters.
    pthread_setname_np(mWorker.native_handle(), mLabel.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    if (mWorker.joinable()) mWorker.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mMutex);
        mTasks.push_back(std::move(task));
    }
    mWake.notify_one();
}

void SerialQueue::runAndWait(const std::function<void()>& task) {
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;
    std::exception_ptr failure;
    async([&] {
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(doneMutex);
        done = true;
        doneCondition.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneCondition.wait(lock, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

#ifndef NDEBUG
void expectOnQueue(const SerialQueue* queue, const char* operation) {
    if (!queue || queue->isCurrent()) return;
    std::fprintf(stderr, "%s runs off its queue \"%s\"\n", operation, queue->label().c_str());
    std::abort();
}
#endif

void SerialQueue::workerLoop() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || !mTasks.empty(); });
        // Reached when stopping with nothing left, so tasks already queued run first.
        if (mTasks.empty()) return;
        std::function<void()> task = std::move(mTasks.front());
        mTasks.pop_front();
        // Tasks run unlocked, so they can queue more.
        lock.unlock();
        try {
            task();
        } catch (const std::exception& error) {
            logError("Task on queue %s failed: %s", mLabel.c_str(), error.what());
        } catch (...) {
            logError("Task on queue %s failed", mLabel.c_str());
        }
        lock.lock();
    }
}

}  // namespace zr
