#pragma once

// RenderLooper: turns frame requests from any thread into engine renders on the render queue.
//
// requestRender() only raises a flag and wakes the worker; the worker takes the flag and runs
// engine->render() synchronously on the queue, so frames never overlap each other or any other
// work queued there. Requests made while a frame renders are coalesced into one more frame.
//
//   RenderLooper looper(zr::renderQueue(), engine);   // engine: std::shared_ptr<Engine>
//   looper.start();
//   looper.requestRender();                           // cheap, from any thread
//   looper.stop();                                    // returns after the frame in progress
//
// The engine is held weakly: once it is gone, frames do nothing.

#include <atomic>
#include <memory>

#include "base/SerialQueue.h"
#include "base/Thread.h"

class Engine;

class RenderLooper {
public:
    RenderLooper(zr::SerialQueue& queue, std::weak_ptr<Engine> engine);
    ~RenderLooper();
    RenderLooper(const RenderLooper&) = delete;
    RenderLooper& operator=(const RenderLooper&) = delete;

    // Clears a pending request and starts the worker (nothing when it runs already).
    void start();
    // Stops the worker, waiting for the frame in progress.
    void stop();
    void requestRender();
    // One frame: engine->render() on the queue, waiting for it.
    void doRender();

private:
    class Thread : public zr::Thread {
    public:
        ~Thread() override { stop(); }

        void request();
        void clearRequest();
        bool takeRequest() override;
        void work() override;

        bool needsRender = false;
        // Set by start and stop while a worker may be reading it (a second start while running).
        std::atomic<RenderLooper*> looper = nullptr;
    };

    zr::SerialQueue& mQueue;
    Thread mThread;
    std::weak_ptr<Engine> mEngine;
};
