// A frame holds the stack lock for its whole length and no other lock while filters render:
// the preview's setters must not wait for it. A save holds it only to find the output, not
// while the rows stream into the encoder.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/support/RecordingRenderer.h"

namespace {

// Holds the first texture pass until released, and says when it got there.
class GateRenderer : public test::RecordingRenderer {
public:
    std::promise<void> entered;
    std::shared_future<void> release;

protected:
    void gpuTexturePass(int index, bool sync) override {
        if (!mHeld) {
            mHeld = true;
            entered.set_value();
            release.wait();
        }
        RecordingRenderer::gpuTexturePass(index, sync);
    }

private:
    bool mHeld = false;
};

// Holds the first band of a read-back until released, and says when it got there.
class GateReadRenderer : public test::RecordingRenderer {
public:
    std::promise<void> entered;
    std::shared_future<void> release;

protected:
    bool gpuReadTexture(int index, const gpu::TextureDesc& desc, int firstRow, int rows, void* destination) override {
        if (!mHeld) {
            mHeld = true;
            entered.set_value();
            release.wait();
        }
        return RecordingRenderer::gpuReadTexture(index, desc, firstRow, rows, destination);
    }

private:
    bool mHeld = false;
};

bool tryLock(std::mutex& mutex) {
    if (!mutex.try_lock()) return false;
    mutex.unlock();
    return true;
}

TEST(FrameLocks, SettersDoNotWaitForARenderingFrame) {
    test::ScopedRenderer<GateRenderer> renderer;
    std::promise<void> release;
    renderer->release = release.get_future().share();
    std::future<void> entered = renderer->entered.get_future();

    Engine engine{renderer.get()};
    ZrEngine::Context& context = EngineInternals::context(engine);
    context.pendingImage = test::patternImage(8, 6);
    ASSERT_TRUE(test::pushStub(engine, "a", {{"val", 0.25}}));

    std::thread frame([&] { engine.render(); });
    entered.wait();

    // Inside the filter's pass: the frame holds the stack lock and nothing else.
    EXPECT_FALSE(tryLock(context.stack.mutex()));
    EXPECT_TRUE(tryLock(context.args.mutex()));
    EXPECT_TRUE(tryLock(context.control.mutex()));

    std::future<void> setters = std::async(std::launch::async, [&] {
        engine.setArgs({{"val", 0.75}});
        engine.setView(ZrViewMode::splitLeftRight, 0.5);
        engine.setZoom(2, 0, 0);
    });
    // A deadlock guard, not a speed target: the setters either return or never do.
    bool returned = setters.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a setter waited for the frame";

    release.set_value();
    frame.join();
    setters.wait();

    IZrFilter& top = *context.stack.filters.back();
    EXPECT_FLOAT_EQ(test::argValue(top, "val"), 0.25f) << "the change waits for the next frame";
    engine.render();
    EXPECT_FLOAT_EQ(test::argValue(top, "val"), 0.75f);
    EXPECT_EQ(context.control.snapshot().viewMode, ZrViewMode::splitLeftRight);
}

TEST(FrameLocks, StackOperationsDoNotWaitForAStreamingSave) {
    test::ScopedRenderer<GateReadRenderer> renderer;
    std::promise<void> release;
    renderer->release = release.get_future().share();
    std::future<void> entered = renderer->entered.get_future();

    Engine engine{renderer.get()};
    ZrEngine::Context& context = EngineInternals::context(engine);
    context.pendingImage = test::patternImage(8, 6);
    ASSERT_TRUE(test::pushStub(engine, "a"));
    engine.render();

    const std::string path = (std::filesystem::temp_directory_path() / "tessel-streaming-save.png").string();
    std::future<bool> save = std::async(std::launch::async, [&] { return engine.saveImage({path}).saved; });
    entered.wait();

    // Inside the read-back of the first band.
    EXPECT_TRUE(tryLock(context.stack.mutex()));
    std::future<int> pushed = std::async(std::launch::async, [&] { return engine.push("crop", {{"w", 0.5}}); });
    // A deadlock guard, not a speed target.
    bool returned = pushed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a push waited for the save";

    release.set_value();
    EXPECT_TRUE(save.get());
    EXPECT_EQ(pushed.get(), 1);
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    std::remove(path.c_str());
}

}  // namespace
