#pragma once

// A serial executor: one worker thread runs the queued tasks one at a time, in the order they
// were queued. The render queue is one of these; its thread owns the GL context.
//
//   zr::SerialQueue queue("background");
//   queue.async([] { ... });                  // queued, returns at once
//   int n = queue.sync([] { return 42; });    // waits for the result
//
// sync from a task of the same queue runs the function inline, so code that may already be on
// the queue can always call sync without deadlocking. An exception thrown by a sync task reaches
// the caller; one thrown by an async task is logged and dropped.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace zr {

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs every task queued so far, then ends the worker thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);

    // Runs fn on the queue and waits for it; returns what fn returns.
    template <typename Fn>
    std::invoke_result_t<Fn> sync(Fn&& fn) {
        using Result = std::invoke_result_t<Fn>;
        if (isCurrent()) return fn();
        if constexpr (std::is_void_v<Result>) {
            runAndWait([&fn] { fn(); });
        } else {
            std::optional<Result> result;
            runAndWait([&fn, &result] { result.emplace(fn()); });
            return std::move(*result);
        }
    }

    // True on the queue's worker thread.
    bool isCurrent() const { return std::this_thread::get_id() == mWorkerId; }
    const std::string& label() const { return mLabel; }

private:
    void runAndWait(const std::function<void()>& task);
    void workerLoop();

    std::string mLabel;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    bool mStopping = false;
    std::thread::id mWorkerId;
    std::thread mWorker;
};

// For work that is safe on one queue only (the GL context is current on its thread alone):
// debug builds end the program with a line naming the operation and the queue when the calling
// thread is not the queue's. No queue: any thread will do.
#ifdef NDEBUG
inline void expectOnQueue(const SerialQueue*, const char*) {}
#else
void expectOnQueue(const SerialQueue* queue, const char* operation);
#endif

}  // namespace zr
