// Loading a photo into the engine and saving its output, through the real decoders and
// encoders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/SerialQueue.h"
#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "engine/io/ZrProperties.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingRenderer.h"

namespace {

namespace fs = std::filesystem;

// Fixture that gives each test a folder of its own, named after the process id and the test so
// that parallel runs do not share files, and an engine over a renderer whose read-back encodes the
// pixel position. Tests load and save through the engine's public calls and read its inner state
// through context(). The renderer is declared before the engine because members are destroyed in
// reverse order: the engine goes first and does not outlive the renderer it was given.
class EngineFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tessel-core-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // A 3-channel photo whose pixels differ, written as PNG.
    std::string writePhoto(const std::string& name, int width, int height) {
        // The BGR copy stays in the member photo: PNG is lossless, so tests can compare decoded
        // pixels with it exactly. The write is checked with EXPECT because ASSERT needs a function
        // that returns void.
        cv::Mat bgra = test::patternImage(width, height);
        cv::cvtColor(bgra, photo, cv::COLOR_BGRA2BGR);
        EXPECT_TRUE(cv::imwrite(path(name), photo));
        return path(name);
    }

    ZrEngine::Context& context() { return EngineInternals::context(engine); }

    fs::path folder;
    cv::Mat photo;
    test::ScopedRenderer<test::CoordinateRenderer> renderer;
    Engine engine{renderer.get()};
};

TEST_F(EngineFiles, LoadKeepsTheImageForTheNextFrame) {
    ASSERT_TRUE(engine.loadImage(writePhoto("photo.png", 40, 30)));
    // The quotient is taken in float and then widened. 4/3 has no finite binary form, so the
    // double 40.0 / 30.0 is rounded differently and an exact comparison with it would fail.
    EXPECT_EQ(engine.getImageAspect(), static_cast<double>(40.0f / 30.0f));

    cv::Scalar mean = cv::mean(photo);  // B, G, R
    // Rec. 709 weights on the channel means. The formula is linear, so the means are enough and no
    // luminance per pixel is needed; dividing by 255 brings the bytes to 0..1.
    float expected = static_cast<float>((0.2126 * mean[2] + 0.7152 * mean[1] + 0.0722 * mean[0]) / 255.0);
    EXPECT_NEAR(context().meanLuminance, expected, 1e-4);

    cv::Mat expectedBgra;
    cv::cvtColor(photo, expectedBgra, cv::COLOR_BGR2BGRA);
    // Asserted because cv::norm throws on images of different types. NORM_INF is the largest
    // single difference, so 0 means that all bytes match.
    ASSERT_EQ(context().pendingImage.type(), CV_8UC4);
    EXPECT_EQ(cv::norm(context().pendingImage, expectedBgra, cv::NORM_INF), 0);
    EXPECT_TRUE(renderer->events().empty()) << "the upload waits for the frame";

    engine.render();
    const std::vector<uint8_t>* uploaded = renderer->uploadedData(0);
    ASSERT_NE(uploaded, nullptr);
    // 40 x 30 pixels of 4 bytes make 4800. The sizes must agree before memcmp reads that many
    // bytes from both buffers.
    ASSERT_EQ(uploaded->size(), expectedBgra.total() * 4);
    EXPECT_EQ(std::memcmp(uploaded->data(), expectedBgra.data, uploaded->size()), 0);
    EXPECT_TRUE(context().pendingImage.empty());
}

TEST_F(EngineFiles, FailedLoadKeepsThePreviousImage) {
    ASSERT_TRUE(engine.loadImage(writePhoto("photo.png", 40, 30)));
    engine.render();
    // The value to hold the failed loads against. The frame above has already taken the pending
    // image, so one found in the loop below would come from a failed load.
    float luminance = context().meanLuminance;
    {
        // The PNG signature is valid and junk follows it, so the file passes a check of its first
        // bytes and fails only in the decoding. Both streams are temporaries, closed and flushed
        // at the end of their statement, before the loads.
        std::ofstream(path("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
        std::ofstream(path("empty.jpg"), std::ios::binary);
    }
    test::LogCapture log;  // each decoder failure logs its own line
    for (const char* name : {"missing.png", "broken.png", "empty.jpg"}) {
        EXPECT_FALSE(engine.loadImage(path(name))) << name;
        EXPECT_EQ(engine.getImageAspect(), static_cast<double>(40.0f / 30.0f)) << name;
        EXPECT_EQ(context().meanLuminance, luminance) << name;
        EXPECT_TRUE(context().pendingImage.empty()) << name;
        EXPECT_EQ(context().metadata.properties(), nullptr) << name;
    }
    // Drops the events of the first frame, so the count covers only the frame after the failures.
    // Texture 0 must still be the photo, 40 pixels wide.
    renderer->clearEvents();
    engine.render();
    EXPECT_EQ(renderer->count(test::EventKind::UploadTexture), 0);
    EXPECT_EQ(renderer->textures().at(0).width, 40);
}

TEST_F(EngineFiles, SaveWritesTheOutputAsLastRendered) {
    ASSERT_TRUE(engine.loadImage(writePhoto("photo.png", 40, 30)));
    ASSERT_TRUE(test::pushStub(engine, "a", {{"width", 24.0}, {"height", 10.0}}));
    engine.render();
    engine.setArgs({{"width", 8.0}, {"height", 8.0}});  // not rendered: the file keeps 24 x 10

    ASSERT_TRUE(engine.saveImage({path("out.png")}).saved);
    cv::Mat saved = cv::imread(path("out.png"), cv::IMREAD_COLOR);
    ASSERT_EQ(saved.cols, 24);
    ASSERT_EQ(saved.rows, 10);
    // The read-back of this renderer (opaque): blue = column, green = row, red = column + row.
    for (int y = 0; y < saved.rows; ++y)
        for (int x = 0; x < saved.cols; ++x)
            ASSERT_EQ(saved.at<cv::Vec3b>(y, x), cv::Vec3b(x, y, x + y)) << x << "," << y;
}

TEST_F(EngineFiles, SaveDescribesTheNewPixels) {
    // A photo taken with the camera turned: stored 40 x 30, shown 30 x 40.
    ZrProperties properties;
    properties.set("Orientation", int64_t(6));
    auto exif = std::make_shared<ZrProperties>();
    exif->set("DateTimeOriginal", std::string("2020:01:02 03:04:05"));
    properties.set("{Exif}", exif);
    ZrMetadata tilted;
    tilted.setProperties(&properties);
    ASSERT_TRUE(encodeImageFile(test::patternImage(40, 30), tilted, path("tilted.jpg")));

    ASSERT_TRUE(engine.loadImage(path("tilted.jpg")));
    EXPECT_EQ(engine.getImageAspect(), static_cast<double>(30.0f / 40.0f));
    ASSERT_TRUE(test::pushStub(engine, "a", {{"width", 24.0}, {"height", 10.0}}));
    engine.render();
    ASSERT_TRUE(engine.saveImage({path("out.jpg")}).saved);

    ZrMetadata saved;
    ASSERT_TRUE(readImageMetadata(path("out.jpg"), saved));
    ASSERT_NE(saved.properties(), nullptr);
    EXPECT_EQ(saved.orientation(), 1);
    EXPECT_EQ(saved.properties()->integer("PixelWidth"), 24);
    EXPECT_EQ(saved.properties()->integer("PixelHeight"), 10);
    const ZrProperties* savedExif = saved.properties()->child("{Exif}");
    ASSERT_NE(savedExif, nullptr);
    std::optional<std::string> digitized = savedExif->text("DateTimeDigitized");
    ASSERT_TRUE(digitized.has_value());
    EXPECT_TRUE(std::regex_match(*digitized, std::regex(R"(\d{4}:\d{2}:\d{2} \d{2}:\d{2}:\d{2})"))) << *digitized;
    EXPECT_NE(*digitized, "2020:01:02 03:04:05");
}

TEST_F(EngineFiles, FailedSaveLogsAndLeavesNoFile) {
    struct Case {
        const char* label;
        bool rendered;
        const char* name;
    };
    const Case cases[] = {
        {"NothingRendered", false, "out.png"},
        {"UnknownExtension", true, "out.txt"},
        {"MissingFolder", true, "no/such/folder/out.png"},
    };
    for (const Case& c : cases) {
        Engine fresh{renderer.get()};
        ASSERT_TRUE(fresh.loadImage(writePhoto("photo.png", 40, 30)));
        if (c.rendered) fresh.render();
        test::LogCapture log;
        EXPECT_FALSE(fresh.saveImage({path(c.name)}).saved) << c.label;
        EXPECT_TRUE(log.contains("E Unable to save the image")) << c.label;
        EXPECT_FALSE(fs::exists(path(c.name))) << c.label;
    }
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"photo.png"}) << "no partial or temporary file";
}

// A coordinate renderer whose read-back fails from the given row on, as a lost GPU would
// part way through a save.
class FailingRowsRenderer : public test::CoordinateRenderer {
public:
    int failFrom = -1;
    int rowsRead = 0;
    int largestRead = 0;

protected:
    bool gpuReadTexture(int index, const gpu::TextureDesc& desc, int firstRow, int rows, void* destination) override {
        rowsRead += rows;
        largestRead = std::max(largestRead, rows);
        if (failFrom >= 0 && firstRow + rows > failFrom) return false;
        return test::CoordinateRenderer::gpuReadTexture(index, desc, firstRow, rows, destination);
    }
};

// The output is streamed from the renderer a band at a time: 1100 x 2000 takes two bands of
// 4 MiB (953 rows) and a last one, and no read is larger; the JPEG compressor reads its own
// smaller bands. A read that fails part way fails the save and leaves no file; an existing file
// of that name keeps its bytes.
TEST_F(EngineFiles, SavesStreamTheOutputAndAFailurePartWayLeavesNoFile) {
    struct Case {
        const char* name;
        int failFrom;
    };
    const Case cases[] = {{"out.png", -1}, {"out.jpg", -1}, {"out.png", 1200}, {"out.jpg", 1200}, {"out.heic", 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " failing from row " + std::to_string(c.failFrom));
        test::ScopedRenderer<FailingRowsRenderer> failing;
        failing->failFrom = c.failFrom;
        Engine streaming{failing.get()};
        ASSERT_TRUE(streaming.loadImage(writePhoto("photo.png", 40, 30)));
        ASSERT_TRUE(test::pushStub(streaming, "a", {{"width", 1100.0}, {"height", 2000.0}}));
        streaming.render();
        const std::string target = path(c.name);
        std::ofstream(target) << "old";
        test::LogCapture log;
        const bool saved = streaming.saveImage({target}).saved;
        EXPECT_EQ(saved, c.failFrom < 0);
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{c.name, "photo.png"})) << "no temporary file is left";
        if (saved) {
            // Every row once; PNG looks at every alpha byte before the first row (its colour
            // type comes first).
            EXPECT_EQ(failing->rowsRead, std::string(c.name).ends_with(".png") ? 4000 : 2000);
            EXPECT_LE(failing->largestRead, 953);
            cv::Mat written = cv::imread(target, cv::IMREAD_COLOR);
            ASSERT_EQ(written.size(), cv::Size(1100, 2000));
            // Blue = column, green = row, red = column + row (mod 256), in every band; JPEG
            // within its loss on this busy pattern.
            const int tolerance = std::string(c.name).ends_with(".png") ? 0 : 40;
            for (int y : {0, 952, 953, 1905, 1906, 1999})
                for (int x : {0, 517, 1099}) {
                    cv::Vec3b pixel = written.at<cv::Vec3b>(y, x);
                    EXPECT_NEAR(pixel[1], y % 256, tolerance) << x << "," << y;
                    if (tolerance == 0) EXPECT_EQ(pixel, cv::Vec3b(x % 256, y % 256, (x + y) % 256)) << x << "," << y;
                }
        } else {
            EXPECT_TRUE(log.contains("E Unable to save the image"));
            std::ifstream kept(target);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
        }
        fs::remove(target);
    }
}

// A renderer bound to one queue's thread, as the OpenGL one is to its context's.
class QueueBoundRenderer : public test::CoordinateRenderer {
public:
    const zr::SerialQueue* queue() const override { return boundTo; }
    const zr::SerialQueue* boundTo = nullptr;
};

#ifndef NDEBUG
// Debug builds stop an operation that needs its renderer's queue when it runs anywhere else,
// naming it; on the queue each one works.
TEST_F(EngineFiles, QueueOnlyOperationsAssertTheirQueueInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zr::SerialQueue queue("bound");
    test::ScopedRenderer<QueueBoundRenderer> bound;
    bound->boundTo = &queue;
    Engine onQueue{bound.get()};
    const std::string input = writePhoto("photo.png", 40, 30);
    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"loadImage", [&] { onQueue.loadImage(input); }},
        {"render", [&] { onQueue.render(); }},
        {"renderOnce", [&] { onQueue.renderOnce(); }},
        {"getImage", [&] { onQueue.getImageWithMaxDim(20); }},
        {"refreshFilteredImageSource", [&] { onQueue.refreshFilteredImageSource(20); }},
        {"saveImage", [&] { onQueue.saveImage({path("out.png")}); }},
        {"finishRendering", [&] { onQueue.finishRendering(); }},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(c.call(), std::string(c.operation) + " runs off its queue \"bound\"") << c.operation;
        queue.sync(c.call);
    }
    EXPECT_TRUE(fs::exists(path("out.png"))) << "saved on the queue";
}
#endif

}  // namespace
