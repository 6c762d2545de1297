#pragma once

// zr::Thread: a reusable worker thread that sleeps until it is given work.
//
// A subclass says what is pending and how to do it: takeRequest() (called with dataMutex held)
// reports whether work is pending and clears it, work() (called without any lock) does one unit.
// To hand over work, set the subclass's flag under dataMutex and notify condWake.
//
// start() creates the worker and returns once it runs; stop() asks it to end and joins it. Both
// are serialised by controlMutex (taken before dataMutex); start while running and stop while
// stopped do nothing. The worker waits at most 5 seconds at a time (system clock), so it never
// sleeps unboundedly. A subclass must call stop() in its own destructor: once it is destroyed
// its takeRequest and work are gone.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zr {

class Thread {
public:
    Thread() = default;
    // Expects the worker to be stopped already (see above).
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Throws std::system_error "thread constructor failed" when no thread can be created.
    void start();
    void stop();

protected:
    virtual bool takeRequest() = 0;
    virtual void work() = 0;

    bool mStop = false;
    bool mRunning = false;
    std::thread looperThread;
    std::mutex controlMutex;
    std::mutex dataMutex;
    std::condition_variable condReady;
    std::condition_variable condWake;

private:
    void loop();
};

}  // namespace zr
