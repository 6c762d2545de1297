/*
 * Runs a subclass's work on one thread that alternates between takeRequest, work and timed waits.
 * mStop and condWake end it; start and stop take turns on controlMutex.
 */
#include "base/Thread.h"

#include <chrono>
#include <system_error>

namespace zr {

Thread::~Thread() {
    // A worker left running would call into a destroyed subclass; end it here at the latest.
    if (looperThread.joinable()) {
        {
            std::lock_guard lock(dataMutex);
            mStop = true;
        }
        condWake.notify_all();
        looperThread.join();
    }
}

void Thread::start() {
    std::lock_guard control(controlMutex);
    if (mRunning) return;
    std::unique_lock data(dataMutex);
    mStop = false;
    try {
        looperThread = std::thread([this] { loop(); });
    } catch (const std::system_error& error) {
        throw std::system_error(error.code(), "thread constructor failed");
    }
    // Waiting releases dataMutex, which the new thread needs before it can set mRunning.
    condReady.wait(data, [this] { return mRunning; });
}

void Thread::stop() {
    std::lock_guard control(controlMutex);
    if (!mRunning) return;
    {
        std::lock_guard data(dataMutex);
        mStop = true;
        condWake.notify_all();
    }
    // Joined without dataMutex, which the worker must retake to leave its loop.
    looperThread.join();
    mRunning = false;
}

void Thread::loop() {
    std::unique_lock data(dataMutex);
    mRunning = true;
    condReady.notify_all();
    // Stopping is tested first, so a request still pending at that moment is not run.
    while (!mStop) {
        if (takeRequest()) {
            data.unlock();
            work();
            data.lock();
        } else {
            condWake.wait_until(data, std::chrono::system_clock::now() + std::chrono::seconds(5));
        }
    }
}

}  // namespace zr
