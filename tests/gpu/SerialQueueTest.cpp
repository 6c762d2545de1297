// The serial queue, and releasing a GL renderer from on and off the render queue.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "gpu/RendererHolder.h"
#include "base/SerialQueue.h"
#include "tests/support/GlTestSupport.h"

namespace {

// The hundred closures share plain locals by reference, so the result is well defined only because
// the queue runs one at a time. The index is captured by value, since the loop moves on before a
// task runs.
TEST(SerialQueueTest, RunsTasksOneAtATimeInOrder) {
    zr::SerialQueue queue("test");
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            // A task that runs alone raises the counter from 0 to 1. One that starts while another
            // is still inside would see 2 and set the flag for good.
            overlapped |= ++running > 1;
            order.push_back(i);
            --running;
        });
    }
    // This sync queues behind the hundred tasks, so the size it reads is final and the locals can
    // be read from this thread afterwards.
    EXPECT_EQ(queue.sync([&] { return order.size(); }), 100u);
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueueTest, SyncFromTheQueueRunsInline) {
    zr::SerialQueue queue("test");
    EXPECT_FALSE(queue.isCurrent());
    int depth = queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        // Waiting for a task queued behind the current one would never end, so a nested call has
        // to run in place. The 3 passes back through both outer calls.
        return queue.sync([&] { return queue.sync([] { return 3; }); });
    });
    EXPECT_EQ(depth, 3);
}

TEST(SerialQueueTest, SyncRethrowsAndTheQueueGoesOn) {
    zr::SerialQueue queue("test");
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("no"); }), std::runtime_error);
    // No caller waits for this exception, so the queue has to swallow it; the sync that follows
    // shows that the worker survived.
    queue.async([] { throw std::runtime_error("dropped"); });
    EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

TEST(SerialQueueTest, DestructionRunsWhatIsQueued) {
    std::atomic<int> done{0};
    {
        // The counter is declared outside this block because tasks still run, and still write to
        // it, while the queue is being destroyed.
        zr::SerialQueue queue("test");
        for (int i = 0; i < 20; ++i) queue.async([&] { ++done; });
    }
    EXPECT_EQ(done, 20);
}

// The renderer's GL teardown runs on the queue whether it is released there or elsewhere.
TEST(RenderQueueTest, RenderersReleaseOnAndOffTheQueue) {
    for (bool onQueue : {false, true}) {
        SCOPED_TRACE(onQueue ? "released on the queue" : "released from the test thread");
        gpu::Renderer* renderer = gpu::installHeadlessRenderer();
        ASSERT_TRUE(renderer);
        test::createSlot(*renderer, 0, test::randomImage({4, 4}, CV_8UC4, 1));
        if (onQueue)
            test::onRenderQueue([] { RendererHolder::releaseRenderer(); });
        else
            RendererHolder::releaseRenderer();
        EXPECT_TRUE(RendererHolder::isReleased());
    }
    // And the next one works on the same context.
    gpu::Renderer* next = RendererHolder::createRenderer();
    ASSERT_NE(next, nullptr);
    cv::Mat image = test::randomImage({5, 3}, CV_8UC4, 2);
    test::createSlot(*next, 0, image);
    EXPECT_EQ(test::maxDifference(test::readSlot(*next, 0), image), 0);
    RendererHolder::releaseRenderer();
}

}  // namespace
