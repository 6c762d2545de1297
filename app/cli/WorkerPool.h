#pragma once

// A fixed number of threads running posted tasks in the order they were posted.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace cli {

class WorkerPool {
public:
    // Throws std::system_error, with no thread left running, when a thread cannot be made.
    explicit WorkerPool(int threads);
    // Runs every task posted so far, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> task);

private:
    void workerLoop();
    void stopAndJoin();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    bool mStopping = false;
    std::vector<std::thread> mThreads;
};

}  // namespace cli
