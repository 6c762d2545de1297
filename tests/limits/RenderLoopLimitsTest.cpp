// The render loop under pressure: the main thread changes arguments, pushes, pops and moves the
// view while the loop renders thousands of frames; the loop is started and stopped in quick
// succession; the engine goes away while frames are requested. Nothing may deadlock or crash,
// and the engine must end in exactly the state the calls describe, pixel for pixel.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "engine/api/Engine.h"
#include "engine/api/RenderLooper.h"
#include "tests/limits/LimitsSupport.h"
#include "tests/support/EngineInternals.h"
#include "tests/support/GlTestSupport.h"

namespace {

constexpr int kFrames = 2000;
// Bounds that only a hang reaches; the loops end on their conditions long before.
constexpr int kMaxIterations = 2'000'000;
constexpr auto kMaxWait = std::chrono::seconds(60);

class RenderLoopLimitsTest : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        input = dir / "input.png";
        ASSERT_TRUE(cv::imwrite(input, limits::testPhoto(320, 240)));
        frames = &attachLayer({160, 120});
    }

    int presentedFrames() {
        return test::onRenderQueue([this] { return frames->presentedFrames(); });
    }

    // Waits until the layer has presented more than `after` frames.
    bool waitForFrameAfter(int after) {
        auto deadline = std::chrono::steady_clock::now() + kMaxWait;
        while (presentedFrames() <= after) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::shared_ptr<Engine> openEngine() {
        auto engine = std::make_shared<Engine>(&renderer());
        bool ok = test::onRenderQueue([&] {
            if (!engine->loadImage(input)) return false;
            engine->push("adjust", {{"contrast", 0.5}});
            engine->render();
            return true;
        });
        EXPECT_TRUE(ok);
        return engine;
    }

    limits::ScratchDir dir;
    std::string input;
    gpu::OffscreenLayer* frames = nullptr;
};

TEST_F(RenderLoopLimitsTest, MainThreadSettersDuringThousandsOfFrames) {
    std::shared_ptr<Engine> engine = openEngine();
    RenderLooper looper(zr::renderQueue(), engine);
    looper.start();
    const int first = presentedFrames();

    // Cycles of 100 calls: the adjust filter's sliders, a vignette pushed on top and moved, then
    // popped again; the view and zoom change throughout.
    bool vignetteOnTop = false;
    int i = 0;
    for (; i < kMaxIterations; ++i) {
        const double v = (i % 97) / 97.0;
        const int step = i % 100;
        if (step == 50) {
            engine->push("vignette", {{"val", 0.3}});
            vignetteOnTop = true;
        } else if (step == 99) {
            EXPECT_TRUE(engine->pop());
            vignetteOnTop = false;
        } else if (vignetteOnTop) {
            engine->setArgs({{"val", v}, {"dist", 1 - v}});
        } else {
            engine->setArgs({{"contrast", v}, {"saturation", 1 - v}});
        }
        if (i % 7 == 0) engine->setView(i % 14 == 0 ? ZrViewMode::splitLeftRight : ZrViewMode::plain, 0.5);
        if (i % 11 == 0) engine->setZoom(1 + v, v / 10, -v / 10);
        looper.requestRender();
        if (i % 200 == 199 && !vignetteOnTop && presentedFrames() - first >= kFrames) break;
    }
    ASSERT_LT(i, kMaxIterations) << "the loop stopped presenting frames";
    looper.stop();
    EXPECT_EQ(engine->count(), 1);
    EXPECT_EQ(engine->getTrackString(), "adjust");

    // The last slider position, rendered; against a fresh engine that only ever saw it.
    const ZrFilterArgsMap last = {{"contrast", 0.8}, {"saturation", 0.3}};
    cv::Mat result = test::onRenderQueue([&] {
        engine->setView(ZrViewMode::plain);
        engine->setArgs(last);
        engine->render();
        return EngineInternals::output(*engine);
    });
    Engine fresh{&renderer()};
    cv::Mat expected = test::onRenderQueue([&] {
        fresh.loadImage(input);
        fresh.push("adjust", last);
        fresh.render();
        return EngineInternals::output(fresh);
    });
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(test::maxDifference(result, expected), 0);
}

TEST_F(RenderLoopLimitsTest, StartAndStopInQuickSuccession) {
    std::shared_ptr<Engine> engine = openEngine();
    RenderLooper looper(zr::renderQueue(), engine);
    for (int cycle = 0; cycle < 500; ++cycle) {
        looper.start();
        if (cycle % 2) looper.requestRender();
        if (cycle % 3 == 0) looper.start();
        if (cycle % 4 == 0) engine->setArgs({{"contrast", (cycle % 10) / 10.0}});
        looper.stop();
        if (cycle % 5 == 0) looper.stop();
    }
    // Still alive: a request after all that gives a frame.
    const int before = presentedFrames();
    looper.start();
    looper.requestRender();
    EXPECT_TRUE(waitForFrameAfter(before));
    looper.stop();
}

TEST_F(RenderLoopLimitsTest, EngineGoneWhileFramesAreRequested) {
    std::shared_ptr<Engine> engine = openEngine();
    RenderLooper looper(zr::renderQueue(), engine);
    looper.start();
    for (int i = 0; i < 200; ++i) {
        engine->setArgs({{"contrast", (i % 10) / 10.0}});
        looper.requestRender();
    }
    engine.reset();
    // A frame may still be finishing on the queue; after that none renders.
    test::onRenderQueue([] {});
    const int after = presentedFrames();
    for (int i = 0; i < 200; ++i) looper.requestRender();
    looper.stop();
    EXPECT_EQ(presentedFrames(), after);
}

}  // namespace
