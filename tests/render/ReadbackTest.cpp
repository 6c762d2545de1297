// Reading the output back: fitted sizes, the read-back pass, the look preview source and its
// thumbnails, and the output aspect.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/filters/ZrLooks.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/support/RecordingRenderer.h"

namespace {

using test::EventKind;

// Renders a stack whose output has the given size.
void renderWithOutput(Engine& engine, ZrSize output) {
    // The source stays 8 x 6 whatever the output: the stub's width and height arguments set the
    // size of the texture it draws into, so even a 4000 x 3000 case needs no photo of that size. A
    // failed assertion in here returns from this helper alone, and the calling test goes on.
    EngineInternals::context(engine).pendingImage = test::patternImage(8, 6);
    ASSERT_TRUE(test::pushStub(engine, "a", {{"width", double(output.width)}, {"height", double(output.height)}}));
    engine.render();
}

class Readback : public ::testing::Test {
protected:
    void renderOutput(int width, int height) {
        renderWithOutput(engine, {width, height});
        // The frame's own events are dropped, so what a test finds in the record afterwards comes
        // from the read-back.
        renderer->clearEvents();
    }

    ZrEngine::Context& context() { return EngineInternals::context(engine); }

    // Declared before the engine, which holds a plain pointer to it: members are destroyed in
    // reverse order, so the engine goes first, while its renderer still exists.
    test::ScopedRenderer<test::CoordinateRenderer> renderer;
    Engine engine{renderer.get()};
};

// maxDim bounds the longer side of the read-back. Zero or a negative value sets no bound, and an
// output already within the bound keeps its size.
struct FitCase {
    ZrSize output;
    int maxDim;
    ZrSize fitted;
};

TEST(ReadbackSize, ReadsBackAtTheFittedSize) {
    // The shorter side is scaled by the same factor and rounded down: 4032 x 3024 at 1080 gives
    // 3024 * 1080 / 4032 = 810, and 1081 x 7 gives 7 * 1080 / 1081 = 6.99, so 6. The 1000 x 800
    // case shows that nothing is enlarged.
    const FitCase cases[] = {
        {{4000, 3000}, 1080, {1080, 810}}, {{3000, 4000}, 1080, {810, 1080}},
        {{1000, 800}, 1080, {1000, 800}},  {{4032, 3024}, 1080, {1080, 810}},
        {{4032, 3024}, -1, {4032, 3024}},  {{4032, 3024}, 0, {4032, 3024}},
        {{1080, 1080}, 1080, {1080, 1080}}, {{1081, 7}, 1080, {1080, 6}},
    };
    for (const FitCase& c : cases) {
        test::ScopedRecordingRenderer renderer;
        Engine engine{renderer.get()};
        renderWithOutput(engine, c.output);
        std::optional<ZrImage> image = engine.getImageWithMaxDim(c.maxDim);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, c.fitted.width) << c.output.width << "x" << c.output.height << " max " << c.maxDim;
        EXPECT_EQ(image->height, c.fitted.height) << c.output.width << "x" << c.output.height << " max " << c.maxDim;
    }
}

TEST_F(Readback, OneSynchronousBlitIntoATemporaryTextureAndNoFilter) {
    renderOutput(400, 300);
    engine.setArgs({{"width", 400.0}, {"height", 300.0}, {"val", 1.0}});  // pending, not applied
    std::optional<ZrImage> image = engine.getImageWithMaxDim(100);
    ASSERT_TRUE(image.has_value());

    std::vector<test::PassRecord> passes = renderer->passes();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].pipeline, "blit:vertex:0");
    // This 100 is the index of the temporary texture, well away from source 0 and working textures
    // 1 and 2; it has nothing to do with the maximum dimension of 100. The pass samples texture 1,
    // where the only filter left the output.
    EXPECT_EQ(passes[0].target, 100);
    EXPECT_TRUE(passes[0].sync);
    EXPECT_EQ(passes[0].textures, (std::map<int, int>{{0, 1}}));
    EXPECT_EQ(passes[0].vertexData[0], 1.0f);
    EXPECT_EQ(passes[0].clearColor, 0xFF000000u);
    const std::vector<test::Event>& events = renderer->events();
    // Creation comes first and release last, so the temporary texture lives just for this call.
    // Its height is 300 * 100 / 400 = 75.
    ASSERT_EQ(events.front().kind, EventKind::CreateTexture);
    EXPECT_EQ(events.front().texture.width, 100);
    EXPECT_EQ(events.front().texture.height, 75);
    EXPECT_TRUE(events.front().texture.shared);
    EXPECT_EQ(events.back().kind, EventKind::ReleaseTexture);
    EXPECT_EQ(events.back().index, 100);
    EXPECT_FALSE(renderer->textureExists(100));
    // The argument set after the frame is still waiting: a read-back returns what the last frame
    // drew and leaves changes to the next one.
    EXPECT_FLOAT_EQ(test::argValue(*context().stack.filters.back(), "val"), 0.0f);
}

// At full size the output texture itself is read: no temporary texture, no pass.
TEST_F(Readback, FullSizeReadsTheOutputTextureItself) {
    renderOutput(40, 30);
    // Four ways to ask for full size: no bound as -1 or 0, a bound equal to the longer side, and
    // one above it.
    for (int maxDim : {-1, 0, 40, 1080}) {
        renderer->clearEvents();
        std::optional<ZrImage> image = engine.getImageWithMaxDim(maxDim);
        ASSERT_TRUE(image.has_value()) << maxDim;
        EXPECT_EQ(image->width, 40) << maxDim;
        EXPECT_TRUE(renderer->passes().empty()) << maxDim;
        int reads = 0;
        for (const test::Event& event : renderer->events()) {
            EXPECT_NE(event.kind, EventKind::CreateTexture) << maxDim;
            if (event.kind == EventKind::ReadTexture) {
                ++reads;
                EXPECT_EQ(event.index, static_cast<int>(context().stack.dstIndex)) << maxDim;
            }
        }
        EXPECT_EQ(reads, 1) << maxDim;
    }
}

// A save that ends the edit reads the output after every other full-size texture is gone, then
// lets the output go too; frames render nothing until the next image.
TEST_F(Readback, TakenOutputLeavesNoFullSizeTextureBehind) {
    context().pendingImage = test::patternImage(8, 6);
    ASSERT_TRUE(test::pushStub(engine, "a", {{"width", 40.0}, {"height", 30.0}}));
    ASSERT_TRUE(test::pushStub(engine, "b", {{"width", 40.0}, {"height", 30.0}}));
    engine.render();
    int output = static_cast<int>(context().stack.dstIndex);
    renderer->clearEvents();

    // The encode half held back: the read is over before it runs.
    const std::string file = ::testing::TempDir() + "taken-stub.png";
    ZrSaveRequest taken{file, {}, ZrSaveOutput::Taken};
    std::function<ZrSaveResult()> encode;
    taken.encodeOn = [&](std::function<ZrSaveResult()> handedOn) { encode = std::move(handedOn); };
    EXPECT_TRUE(engine.saveImage(taken).encodePending);
    ASSERT_TRUE(encode);
    for (int index : {0, 1, 2}) EXPECT_FALSE(renderer->textureExists(index)) << index;
    const std::vector<test::Event>& events = renderer->events();
    auto read = std::find_if(events.begin(), events.end(),
                             [](const test::Event& e) { return e.kind == EventKind::ReadTexture; });
    ASSERT_NE(read, events.end());
    EXPECT_EQ(read->index, output);
    EXPECT_EQ(std::count_if(events.begin(), read,
                            [](const test::Event& e) { return e.kind == EventKind::ReleaseTexture; }),
              2)
        << "the source and the other working texture go before the read";
    EXPECT_TRUE(renderer->passes().empty());
    const ZrSaveResult written = encode();
    EXPECT_TRUE(written.saved) << written.reason;
    EXPECT_EQ(written.size, (ZrSize{40, 30}));
    std::remove(file.c_str());

    renderer->clearEvents();
    engine.render();
    EXPECT_TRUE(renderer->passes().empty()) << "nothing left to render from";
    EXPECT_FALSE(engine.saveImage({file, {}, ZrSaveOutput::Taken}).saved);
    EXPECT_FALSE(std::filesystem::exists(file));

    context().pendingImage = test::patternImage(8, 6);
    engine.render();
    EXPECT_EQ(renderer->texturePasses().size(), 2u) << "a new image renders the whole stack again";
}

TEST_F(Readback, NothingBeforeAnyRender) {
    // Neither case has an output to give. With no image at all, and with one that is still
    // pending, the read-back returns an empty optional and starts no pass of its own.
    EXPECT_FALSE(engine.getImage().has_value());
    context().pendingImage = test::patternImage(8, 6);
    EXPECT_FALSE(engine.getImageWithMaxDim(1080).has_value()) << "an image is not rendered until a frame";
    EXPECT_TRUE(renderer->passes().empty());
}

TEST_F(Readback, ImageOwnsACopyOfTheRowsInBgraOrder) {
    cv::Mat wide = test::patternImage(10, 4);
    // A row of the region holds 5 * 4 = 20 bytes but the next one starts 40 bytes on, so a single
    // copy of 60 bytes would bring in pixels from outside the region.
    cv::Mat region = wide(cv::Rect(3, 1, 5, 3));  // rows with gaps between them
    ZrImage image = Engine::matToImage(region);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(image.bytesPerRow(), 20);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(image.bytes.get() + y * 20, region.ptr(y), 20), 0) << "row " << y;
    // Overwriting the parent would show through if the image still pointed at its rows. The
    // expected value comes from a fresh pattern, at row 1 and column 3, where the region began.
    wide.setTo(cv::Scalar::all(0));
    EXPECT_EQ(image.bytes[0], test::patternImage(10, 4).at<cv::Vec4b>(1, 3)[0]);
}

struct SquareCase {
    ZrSize output;
    ZrSize readBack;
    cv::Point origin;  // where the square starts in the read-back
};

TEST(LookPreviewSource, IsTheCentreSquareOfTheReadBack) {
    // The side is the shorter one of the fitted read-back and the offset is half the difference,
    // rounded down: 72 x 54 gives (72 - 54) / 2 = 9, and 50 x 21, too small to be scaled, gives 29
    // / 2 = 14.
    const SquareCase cases[] = {
        {{4000, 3000}, {72, 54}, {9, 0}},
        {{3000, 4000}, {54, 72}, {0, 9}},
        {{640, 640}, {72, 72}, {0, 0}},
        {{50, 21}, {50, 21}, {14, 0}},
    };
    for (const SquareCase& c : cases) {
        test::ScopedRenderer<test::CoordinateRenderer> renderer;
        Engine engine{renderer.get()};
        renderWithOutput(engine, c.output);
        engine.refreshFilteredImageSource(72);
        ASSERT_NE(EngineInternals::context(engine).lookPreviewSource(), nullptr);
        const cv::Mat& square = *EngineInternals::context(engine).lookPreviewSource();
        int side = std::min(c.readBack.width, c.readBack.height);
        ASSERT_EQ(square.cols, side) << c.output.width;
        ASSERT_EQ(square.rows, side) << c.output.width;
        EXPECT_TRUE(square.isContinuous());
        cv::Vec4b first = square.at<cv::Vec4b>(0, 0);
        // The first two channels serve as the column and row a pixel had in the read-back, so the
        // first pixel alone tells where the square was cut.
        EXPECT_EQ(first[0], c.origin.x) << c.output.width;
        EXPECT_EQ(first[1], c.origin.y) << c.output.width;
    }
}

TEST_F(Readback, ThumbnailsApplyTheLookToTheirOwnCopy) {
    renderOutput(4000, 3000);
    EXPECT_FALSE(engine.getFilteredImage(lookTable().looks().front().id).has_value()) << "no source yet";
    engine.refreshFilteredImageSource(72);
    // A separate copy, because lookPreviewSource returns a pointer to the engine's own square; a
    // look applied in place there would change both sides of a comparison without it.
    cv::Mat source = context().lookPreviewSource()->clone();

    for (const ZrLook& look : {lookTable().looks().front(), lookTable().looks().back()}) {
        std::optional<ZrImage> thumbnail = engine.getFilteredImage(look.id);
        ASSERT_TRUE(thumbnail.has_value()) << look.id;
        cv::Mat expected = source.clone();
        ASSERT_TRUE(applyLookOnProcessor(look.id, expected));
        ASSERT_EQ(thumbnail->width, 54);
        ASSERT_EQ(thumbnail->height, 54);
        // Both sides are 54 x 54 with no gaps between rows, so one comparison covers all 54 * 54 *
        // 4 = 11664 bytes.
        EXPECT_EQ(std::memcmp(thumbnail->bytes.get(), expected.data, expected.total() * 4), 0) << look.id;
        EXPECT_EQ(cv::norm(*context().lookPreviewSource(), source, cv::NORM_INF), 0) << "the source is untouched";
    }
    EXPECT_FALSE(engine.getFilteredImage(-12345).has_value());
}

TEST_F(Readback, LastOutputAspectFollowsTheOutput) {
    EXPECT_TRUE(std::isnan(engine.getLastOutputAspect()));
    renderOutput(4000, 3000);
    // The ratio is worked out in float and then widened. 4.0 / 3.0 in double is a slightly
    // different number and would fail this exact comparison, while 100 / 25 below is exact in
    // both.
    EXPECT_EQ(engine.getLastOutputAspect(), static_cast<double>(1.3333334f));

    // A pop right after a render takes the size of the texture that now holds the output.
    ASSERT_TRUE(test::pushStub(engine, "b", {{"width", 100.0}, {"height", 25.0}}));
    engine.render();
    EXPECT_EQ(engine.getLastOutputAspect(), 4.0);
    ASSERT_TRUE(engine.pop());
    EXPECT_EQ(engine.getLastOutputAspect(), static_cast<double>(1.3333334f));
}

TEST(LookThumbnailThreads, RunWhileTheSourceIsReplaced) {
    test::ScopedRecordingRenderer renderer;
    Engine engine{renderer.get()};
    renderWithOutput(engine, {4000, 3000});
    engine.refreshFilteredImageSource(72);
    int32_t lookId = lookTable().looks().front().id;
    std::vector<std::thread> readers;
    // One slot per thread, so the counters need no lock; they are read after the joins.
    std::vector<int> wrongSizes(4, 0);
    for (size_t r = 0; r < wrongSizes.size(); ++r) {
        // r is captured by value, since the loop changes it, and ends its life, while the threads
        // still run.
        readers.emplace_back([&, r] {
            for (int i = 0; i < 200; ++i) {
                std::optional<ZrImage> thumbnail = engine.getFilteredImage(lookId);
                // Either source may be current when a reader asks, giving a side of 54 or 108, so
                // the check is that the thumbnail is square and not which size it has. A missing
                // thumbnail counts as wrong too.
                if (!thumbnail || thumbnail->width != thumbnail->height) ++wrongSizes[r];
            }
        });
    }
    for (int i = 0; i < 50; ++i) engine.refreshFilteredImageSource(i % 2 ? 72 : 144);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrongSizes, std::vector<int>(wrongSizes.size(), 0));
}

}  // namespace
