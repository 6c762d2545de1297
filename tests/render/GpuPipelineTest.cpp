// Frames on the real GL renderer (EGL + llvmpipe), compared with OpenCV references: what the
// stack leaves in the output after pushes, pops and argument changes, what reaches the screen,
// and what a read-back or a streamed save returns.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/io/ZrImageIO.h"
#include "gpu/RenderQueue.h"
#include "tests/support/EngineInternals.h"
#include "tests/support/GlTestSupport.h"

namespace {

constexpr ZrSize kSize{64, 48};

std::vector<char> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

class GpuPipeline : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        source = test::randomImage(kSize, CV_8UC4, 11);
        EngineInternals::context(engine).pendingImage = source.clone();
    }

    void render() {
        test::onRenderQueue([this] { engine.render(); });
    }
    cv::Mat output() {
        std::optional<ZrImage> image = test::onRenderQueue([this] { return engine.getImage(); });
        if (!image) return {};
        return cv::Mat(image->height, image->width, CV_8UC4, image->bytes.get()).clone();
    }

    static cv::Mat inverted(const cv::Mat& bgra) {
        cv::Mat result = bgra.clone();
        result.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) {
            for (int k = 0; k < 3; ++k) pixel[k] = static_cast<uint8_t>(255 - pixel[k]);
        });
        return result;
    }

    cv::Mat source;
    Engine engine{&renderer()};
};

// Sampling a texel exactly at its centre may still round by one.
constexpr int kSamplingTolerance = 1;

TEST_F(GpuPipeline, EmptyStackOutputIsTheSource) {
    render();
    EXPECT_EQ(test::maxDifference(output(), source), 0);
}

// The loaded image is what an empty stack's frame and full-size read-back give, so a save of it
// needs no GPU; the frame takes it to the GPU and releases it, and later frames still work from
// texture 0.
TEST_F(GpuPipeline, LoadedImageIsTheEmptyStackOutputAndGoesOnceOnTheGpu) {
    cv::Mat loaded = test::onRenderQueue([this] { return EngineInternals::context(engine).pendingImage; });
    EXPECT_EQ(test::maxDifference(loaded, source), 0);
    render();
    EXPECT_EQ(test::maxDifference(output(), loaded), 0);
    EXPECT_TRUE(test::onRenderQueue([this] { return EngineInternals::context(engine).pendingImage; }).empty())
        << "released once on the GPU";

    ASSERT_EQ(engine.push("inv", {}), 0);
    render();
    EXPECT_EQ(test::maxDifference(output(), inverted(source)), 0) << "a frame after the release";
    ASSERT_TRUE(engine.pop());
    render();
    EXPECT_EQ(test::maxDifference(output(), source), 0);
}

cv::Mat readAsBgra(const std::string& path);

TEST_F(GpuPipeline, TakenOutputIsTheFullSizeOutput) {
    ASSERT_EQ(engine.push("inv", {}), 0);
    ASSERT_EQ(engine.push("crop", {{"w", 0.5}}), 1);
    render();
    cv::Mat expected = output();
    const std::string file = ::testing::TempDir() + "taken-output.png";
    ZrSaveResult result = test::onRenderQueue([&] { return engine.saveImage({file, {}, ZrSaveOutput::Taken}); });
    ASSERT_TRUE(result.saved) << result.reason;
    cv::Mat taken = readAsBgra(file);
    std::remove(file.c_str());
    EXPECT_EQ(test::maxDifference(taken, expected), 0);
    EXPECT_LE(test::maxDifference(taken, inverted(source)(cv::Rect(0, 0, 32, 48))), kSamplingTolerance);
}

// A sharpened and inverted photo of 1030 x 2100 with alpha: 4 MiB bands of 1017 rows make
// three of them, the last short.
cv::Mat largePhoto() {
    cv::Mat photo = test::structuredImage({1030, 2100});
    cv::Mat noise = test::randomImage({1030, 2100}, CV_8UC4, 5);
    cv::addWeighted(photo, 0.8, noise, 0.2, 0.0, photo);
    return photo;
}

void pushLargeEdit(Engine& engine, const cv::Mat& photo) {
    EngineInternals::context(engine).pendingImage = photo.clone();
    ASSERT_EQ(engine.push("usm", {{"val", 0.8}, {"stdev", 4.0}}), 0);
    ASSERT_EQ(engine.push("inv", {}), 1);
}

cv::Mat readAsBgra(const std::string& path) {
    cv::Mat read = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (read.channels() == 3) cv::cvtColor(read, read, cv::COLOR_BGR2BGRA);
    return read;
}

// A save streams the output from the GPU a band at a time; OpenCV's decoder must find in the
// PNG exactly what the whole read-back gives, and the JPEG must be the file that the whole
// read-back encodes to, byte for byte.
TEST_F(GpuPipeline, StreamedSavesHoldTheWholeReadBack) {
    const std::string folder = ::testing::TempDir();
    pushLargeEdit(engine, largePhoto());
    render();
    cv::Mat whole = test::onRenderQueue([this] { return EngineInternals::output(engine); });
    ASSERT_EQ(whole.size(), cv::Size(1030, 2100));

    ASSERT_TRUE(test::onRenderQueue([&] { return engine.saveImage({folder + "streamed.png"}).saved; }));
    EXPECT_EQ(test::maxDifference(readAsBgra(folder + "streamed.png"), whole), 0);

    ASSERT_TRUE(test::onRenderQueue([&] { return engine.saveImage({folder + "streamed.jpg"}).saved; }));
    ASSERT_TRUE(encodeImageFile(whole, engine.getMetadata(), folder + "whole.jpg"));
    EXPECT_EQ(fileBytes(folder + "streamed.jpg"), fileBytes(folder + "whole.jpg"));
    EXPECT_EQ(test::maxDifference(output(), whole), 0) << "a save leaves the output as it was";
    for (const char* name : {"streamed.png", "streamed.jpg", "whole.jpg"}) std::remove((folder + name).c_str());
}

// A one-shot apply: the unsharp mask and the inversion form one per-pixel pass, which the save
// renders band by band from the source into the encoder (no output texture is made), then the
// source goes too, and the file holds what a frame and a whole read-back give.
TEST_F(GpuPipeline, OneShotRenderAndTakenSaveGiveTheFrameOutput) {
    const cv::Mat photo = largePhoto();
    pushLargeEdit(engine, photo);
    render();
    cv::Mat expected = test::onRenderQueue([this] { return EngineInternals::output(engine); });

    Engine oneShot{&renderer()};
    pushLargeEdit(oneShot, photo);
    test::onRenderQueue([&] { oneShot.renderOnce(); });
    EXPECT_TRUE(renderer().textureExists(gpu::Renderer::kSourceTexture)) << "the input of the pass left to the save";
    const std::string file = ::testing::TempDir() + "taken.png";
    const ZrSaveRequest streamed{file, {}, ZrSaveOutput::Streamed};
    ZrSaveResult result = test::onRenderQueue([&] { return oneShot.saveImage(streamed); });
    ASSERT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(test::maxDifference(readAsBgra(file), expected), 0);
    for (int index : {0, 1, 2}) EXPECT_FALSE(renderer().textureExists(index)) << index;
    EXPECT_EQ(oneShot.getLastOutputSize(), (ZrSize{1030, 2100}));

    result = test::onRenderQueue([&] { return oneShot.saveImage(streamed); });
    EXPECT_FALSE(result.saved) << "taken once";
    EXPECT_EQ(result.reason, "nothing was rendered");
    std::remove(file.c_str());
}

// The paused view's path: a frame without a layer and a small snapshot, then a fresh renderer
// (the old one and its textures gone) to which a reload uploads the photo again.
TEST_F(GpuPipeline, SnapshotThenReloadOnAFreshRendererUploadsAgain) {
    const std::string file = ::testing::TempDir() + "/tessel-reload.png";
    ASSERT_TRUE(cv::imwrite(file, source));
    ASSERT_TRUE(test::onRenderQueue([&] { return engine.loadImage(file); }));
    ASSERT_EQ(engine.push("inv", {}), 0);
    render();
    std::optional<ZrImage> snapshot = test::onRenderQueue([this] { return engine.getImageWithMaxDim(32); });
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->width, 32);

    std::unique_ptr<gpu::Renderer> fresh = gpu::makeHeadlessRenderer();
    ASSERT_NE(fresh, nullptr);
    engine.setRenderer(fresh.get());
    ASSERT_TRUE(test::onRenderQueue([&] { return engine.loadImage(file); }));
    render();
    EXPECT_EQ(test::maxDifference(output(), inverted(source)), 0);
    engine.setRenderer(&renderer());
    fresh.reset();
    std::remove(file.c_str());
}

TEST_F(GpuPipeline, OutputFollowsPushesPopsAndChanges) {
    cv::Mat inv = inverted(source);
    cv::Rect leftHalf(0, 0, 32, 48), rightHalf(32, 0, 32, 48);

    ASSERT_EQ(engine.push("inv", {}), 0);
    render();
    EXPECT_EQ(test::maxDifference(output(), inv), 0);

    ASSERT_EQ(engine.push("crop", {{"w", 0.5}}), 1);
    render();
    EXPECT_LE(test::maxDifference(output(), inv(leftHalf)), kSamplingTolerance) << "pushed onto a rendered stack";

    ASSERT_EQ(engine.push("inv", {}), 2);
    render();
    EXPECT_LE(test::maxDifference(output(), source(leftHalf)), kSamplingTolerance);

    // After this pop no texture holds the inverted source that the crop reads.
    ASSERT_TRUE(engine.pop());
    render();
    EXPECT_LE(test::maxDifference(output(), inv(leftHalf)), kSamplingTolerance) << "the output moved back";
    engine.setArgs({{"w", 0.5}, {"x", 0.5}});
    render();
    EXPECT_LE(test::maxDifference(output(), inv(rightHalf)), kSamplingTolerance) << "changed after the pop";

    engine.setArgs({{"w", 0.5}});
    render();
    EXPECT_LE(test::maxDifference(output(), inv(leftHalf)), kSamplingTolerance) << "changed again";

    ASSERT_TRUE(engine.pop());
    ASSERT_TRUE(engine.pop());
    render();
    EXPECT_EQ(test::maxDifference(output(), source), 0) << "empty again";
}

// A pop right after a push, with no frame between: the popped filter never wrote its texture, so
// a read-back must take the output from before the push.
TEST_F(GpuPipeline, PopRightAfterAPushReadsTheOutputBeforeThePush) {
    ASSERT_EQ(engine.push("inv", {}), 0);
    ASSERT_EQ(engine.push("inv", {}), 1);
    render();
    ASSERT_EQ(test::maxDifference(output(), source), 0);
    ASSERT_EQ(engine.push("crop", {{"w", 0.5}}), 2);
    ASSERT_TRUE(engine.pop());
    EXPECT_EQ(test::maxDifference(output(), source), 0) << "two inversions";

    // One filter: the popped filter's texture does not even exist yet.
    ASSERT_TRUE(engine.pop());
    render();
    ASSERT_EQ(engine.push("crop", {{"w", 0.5}}), 1);
    ASSERT_TRUE(engine.pop());
    EXPECT_EQ(test::maxDifference(output(), inverted(source)), 0);
    const std::string path = ::testing::TempDir() + "pop_after_push.png";
    EXPECT_TRUE(test::onRenderQueue([&] { return engine.saveImage({path}).saved; }));
    cv::Mat saved = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(saved.empty());
    cv::Mat savedBgra = saved;
    if (saved.channels() == 3) cv::cvtColor(saved, savedBgra, cv::COLOR_BGR2BGRA);
    EXPECT_EQ(test::maxDifference(savedBgra, inverted(source)), 0);
    std::remove(path.c_str());
}

TEST_F(GpuPipeline, ReadBackScalesLikeBilinearResize) {
    render();
    std::optional<ZrImage> image = test::onRenderQueue([this] { return engine.getImageWithMaxDim(32); });
    ASSERT_TRUE(image.has_value());
    cv::Mat half(image->height, image->width, CV_8UC4, image->bytes.get());
    cv::Mat expected;
    cv::resize(source, expected, cv::Size(32, 24), 0, 0, cv::INTER_LINEAR);
    EXPECT_LE(test::maxDifference(half, expected), kSamplingTolerance);
}

TEST_F(GpuPipeline, PlainViewFitsTheOutputOnTheBackground) {
    gpu::OffscreenLayer& screen = attachLayer({128, 48});
    engine.setWinBgColor(0xFF336699, 0x77000000);
    ASSERT_EQ(engine.push("inv", {}), 0);
    render();
    cv::Mat shown = screen.lastFrame();
    ASSERT_EQ(shown.cols, 128);
    ASSERT_EQ(shown.rows, 48);
    EXPECT_LE(test::maxDifference(shown(cv::Rect(32, 0, 64, 48)), inverted(source)), kSamplingTolerance);
    cv::Mat background(48, 32, CV_8UC4, cv::Scalar(0x99, 0x66, 0x33, 0xFF));
    EXPECT_EQ(test::maxDifference(shown(cv::Rect(0, 0, 32, 48)), background), 0);
    EXPECT_EQ(test::maxDifference(shown(cv::Rect(96, 0, 32, 48)), background), 0);
}

}  // namespace
