// The render loop: the zr::Thread start/stop protocol with a counting worker, and RenderLooper
// driving the real engine on the render queue into an OffscreenLayer.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "engine/api/Engine.h"
#include "engine/api/RenderLooper.h"
#include "base/Thread.h"
#include "tests/support/GlTestSupport.h"

namespace {

// Waits (at most ten seconds, a limit only a hang reaches) until the predicate holds.
template <typename Predicate>
bool eventually(Predicate predicate) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A worker that counts its units of work and checks, and whose work can be held at a gate.
class CountingThread : public zr::Thread {
public:
    ~CountingThread() override { stop(); }

    void request() {
        std::lock_guard lock(dataMutex);
        mPending = true;
        condWake.notify_one();
    }
    void openGate() {
        std::lock_guard lock(mMutex);
        mGateOpen = true;
        mChanged.notify_all();
    }
    // Holds work until stop has been asked for, so that stop is sure to meet a unit in progress.
    void holdWorkUntilStop() { mHoldUntilStop = true; }

    template <typename Predicate>
    bool waitFor(Predicate predicate) {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return predicate(*this); });
    }

    int started = 0;
    int finished = 0;
    int idleChecksAfterWork = 0;  // checks that found nothing since the last unit finished
    std::thread::id workerId;
    bool looperJoinable() const { return looperThread.joinable(); }
    std::thread::id looperId() const { return looperThread.get_id(); }

protected:
    bool takeRequest() override {
        bool pending = mPending;
        mPending = false;
        std::lock_guard lock(mMutex);
        if (!pending) ++idleChecksAfterWork;
        mChanged.notify_all();
        return pending;
    }

    void work() override {
        {
            std::unique_lock lock(mMutex);
            ++started;
            workerId = std::this_thread::get_id();
            mChanged.notify_all();
            mChanged.wait(lock, [this] { return mGateOpen; });
        }
        if (mHoldUntilStop) {
            std::unique_lock data(dataMutex);
            condWake.wait(data, [this] { return mStop; });
        }
        std::lock_guard lock(mMutex);
        ++finished;
        idleChecksAfterWork = 0;
        mChanged.notify_all();
    }

private:
    bool mPending = false;  // guarded by dataMutex
    std::mutex mMutex;      // guards the counters and the gate
    std::condition_variable mChanged;
    bool mGateOpen = false;
    bool mHoldUntilStop = false;
};

TEST(ThreadTest, RequestsDuringWorkCoalesceIntoOneMoreUnit) {
    CountingThread thread;
    thread.start();
    thread.request();
    ASSERT_TRUE(thread.waitFor([](const CountingThread& t) { return t.started == 1; }));
    for (int i = 0; i < 10; ++i) thread.request();
    thread.openGate();
    // Done once the worker has finished a second unit and then found nothing more to do.
    ASSERT_TRUE(thread.waitFor([](const CountingThread& t) { return t.finished >= 2 && t.idleChecksAfterWork > 0; }));
    EXPECT_EQ(thread.finished, 2);
    thread.stop();
    EXPECT_EQ(thread.started, 2);
}

TEST(ThreadTest, StopDuringWorkReturnsAfterIt) {
    CountingThread thread;
    thread.openGate();
    thread.holdWorkUntilStop();
    thread.start();
    thread.request();
    ASSERT_TRUE(thread.waitFor([](const CountingThread& t) { return t.started == 1; }));
    thread.stop();
    EXPECT_EQ(thread.finished, 1);
    EXPECT_FALSE(thread.looperJoinable());
}

TEST(ThreadTest, StartAndStopTwiceActOnce) {
    CountingThread thread;
    thread.openGate();
    thread.start();
    std::thread::id first = thread.looperId();
    thread.start();
    EXPECT_EQ(thread.looperId(), first);
    thread.request();
    ASSERT_TRUE(thread.waitFor([](const CountingThread& t) { return t.finished == 1; }));
    EXPECT_EQ(thread.workerId, first);
    thread.stop();
    EXPECT_NO_THROW(thread.stop());
    EXPECT_FALSE(thread.looperJoinable());
    // Stopped is not finished for good: the edit screen starts the loop again on return.
    thread.start();
    thread.request();
    EXPECT_TRUE(thread.waitFor([](const CountingThread& t) { return t.finished == 2; }));
}

class RenderLooperTest : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        mPath = std::filesystem::temp_directory_path() /
                ("tessel-looper-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(cv::imwrite(mPath.string(), cv::Mat(12, 16, CV_8UC3, cv::Scalar(30, 60, 90))));
        layer = &attachLayer({32, 24});
        engine = std::make_shared<Engine>(&renderer());
        ASSERT_TRUE(test::onRenderQueue([this] { return engine->loadImage(mPath.string()); }));
    }
    void TearDown() override {
        test::onRenderQueue([this] { engine.reset(); });
        std::filesystem::remove(mPath);
    }

    gpu::OffscreenLayer* layer = nullptr;
    std::shared_ptr<Engine> engine;

private:
    std::filesystem::path mPath;
};

// Each frame of the engine presents once into the layer, which makes frames countable.
TEST_F(RenderLooperTest, RendersRequestedFramesOnTheQueue) {
    RenderLooper looper(zr::renderQueue(), engine);
    looper.requestRender();
    // start clears the request made before it, and returns only once the worker has checked.
    looper.start();
    looper.stop();
    EXPECT_EQ(layer->presentedFrames(), 0);

    looper.start();
    looper.requestRender();
    ASSERT_TRUE(eventually([this] { return layer->presentedFrames() == 1; }));
    looper.stop();
    EXPECT_EQ(layer->presentedFrames(), 1);
    cv::Mat shown = layer->lastFrame();
    EXPECT_EQ(shown.at<cv::Vec4b>(12, 16), cv::Vec4b(30, 60, 90, 255));
}

TEST_F(RenderLooperTest, DoesNothingOnceTheEngineIsGone) {
    RenderLooper looper(zr::renderQueue(), engine);
    test::onRenderQueue([this] { engine.reset(); });
    looper.doRender();
    looper.start();
    looper.requestRender();
    looper.stop();
    EXPECT_EQ(layer->presentedFrames(), 0);
}

}  // namespace
