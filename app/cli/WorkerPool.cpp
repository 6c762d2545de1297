#include "app/cli/WorkerPool.h"

namespace cli {

WorkerPool::WorkerPool(int threads) {
    try {
        for (int i = 0; i < threads; ++i) mThreads.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
        // The threads already running must be joined before the vector goes, or their
        // destructors end the process.
        stopAndJoin();
        throw;
    }
}

WorkerPool::~WorkerPool() { stopAndJoin(); }

void WorkerPool::stopAndJoin() {
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads)
        if (thread.joinable()) thread.join();
}

void WorkerPool::post(std::function<void()> task) {
    // Notified under the lock: a task posted from another thread may be the last one, and once
    // it runs the pool may be destroyed, which must wait until this call is out of the pool.
    std::lock_guard lock(mMutex);
    mTasks.push_back(std::move(task));
    mWake.notify_one();
}

void WorkerPool::workerLoop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mMutex);
            mWake.wait(lock, [this] { return mStopping || !mTasks.empty(); });
            if (mTasks.empty()) return;
            task = std::move(mTasks.front());
            mTasks.pop_front();
        }
        task();
    }
}

}  // namespace cli
