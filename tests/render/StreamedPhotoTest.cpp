// A one-shot apply on a photo decoded band by band (Engine::loadImageStreamed) against the same
// apply on the photo decoded whole (Engine::loadImage): without filters the save encodes the
// decoder's rows, with filters the source texture is filled from them on the real GL renderer,
// and either way the file must be the whole path's, byte for byte, but for the time of the save
// that both record. A photo whose data breaks off fails with the load's reason and writes nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/io/ZrImageIO.h"
#include "tests/support/EngineInternals.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

struct Step {
    const char* filter;
    ZrFilterArgsMap args;
};

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The file with the EXIF date and time of the save (written to the second) blanked.
std::string withoutSaveTime(const std::string& path) {
    static const std::regex kDateTime("[0-9]{4}:[0-9]{2}:[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    return std::regex_replace(fileText(path), kDateTime, "YYYY:MM:DD hh:mm:ss");
}

class StreamedPhoto : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        mFolder = ::testing::TempDir() + "streamed-XXXXXX";
        ASSERT_NE(mkdtemp(mFolder.data()), nullptr);
        mFolder += '/';
        cv::Mat noise = test::randomImage({1501, 1237}, CV_8UC4, 11);
        cv::Mat photo = test::structuredImage({1501, 1237});
        cv::addWeighted(photo, 0.7, noise, 0.3, 0.0, photo);
        cv::Mat bgr;
        cv::cvtColor(photo, bgr, cv::COLOR_BGRA2BGR);
        ASSERT_TRUE(cv::imwrite(photoPath(), bgr, {cv::IMWRITE_JPEG_QUALITY, 93}));
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string photoPath() const { return mFolder + "photo.jpg"; }
    std::string path(const std::string& name) const { return mFolder + name; }

    // One apply: the photo loaded whole or streamed, the steps, and the save a one-shot apply
    // makes (Taken without filters, Streamed after renderOnce with them).
    ZrSaveResult apply(bool streamed, const std::string& source, const std::vector<Step>& steps,
                       const std::string& output, const ZrEncodeOptions& options = {}) {
        Engine engine(steps.empty() ? nullptr : &renderer());
        std::string reason;
        const bool loaded = test::onRenderQueue([&] {
            return streamed ? engine.loadImageStreamed(source, kZrLoadMaxSide, &reason)
                            : engine.loadImage(source, kZrLoadMaxSide, &reason);
        });
        EXPECT_TRUE(loaded) << reason;
        if (streamed) EXPECT_NE(EngineInternals::context(engine).pendingRows, nullptr) << "the photo streams";
        for (const Step& step : steps) EXPECT_GE(engine.push(step.filter, step.args), 0) << step.filter;
        return test::onRenderQueue([&] {
            if (steps.empty()) return engine.saveImage({output, options, ZrSaveOutput::Taken});
            engine.renderOnce();
            ZrSaveResult result = engine.saveImage({output, options, ZrSaveOutput::Streamed});
            for (int index : {0, 1, 2}) renderer().releaseTexture(index);
            return result;
        });
    }

    std::string mFolder;
};

TEST_F(StreamedPhoto, ASaveWithoutFiltersWritesTheWholePathsFile) {
    ZrEncodeOptions toSrgb;
    toSrgb.toSrgb = true;
    ZrEncodeOptions reduced;
    reduced.longestSide = 700;
    ZrEncodeOptions oneThread;
    oneThread.jpegThreads = 1;
    const struct {
        const char* name;
        const char* extension;
        ZrEncodeOptions options;
    } cases[] = {
        {"JPEG", ".jpg", {}},
        {"JPEG compressed on one thread", ".jpg", oneThread},
        {"JPEG in sRGB", ".jpg", toSrgb},
        {"JPEG reduced", ".jpg", reduced},
        {"PNG, whose encoder reads the rows twice", ".png", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = path(std::string("whole") + c.extension);
        const std::string streamed = path(std::string("streamed") + c.extension);
        ASSERT_TRUE(apply(false, photoPath(), {}, whole, c.options).saved);
        const ZrSaveResult result = apply(true, photoPath(), {}, streamed, c.options);
        ASSERT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(result.size, (ZrSize{1501, 1237}));
        EXPECT_TRUE(withoutSaveTime(whole) == withoutSaveTime(streamed));
    }
}

TEST_F(StreamedPhoto, AnEditFillsTheSourceTextureAsTheWholeUploadDoes) {
    const std::vector<std::vector<Step>> stacks = {
        {{"usm", {{"stdev", 1.0}, {"val", 0.5}}},
         {"adjust", {{"contrast", 0.6}, {"exposure", 0.55}}},
         {"vignette", {{"val", 0.5}}}},
        // Reads the photo's mean luminance, summed over the bands as they were decoded.
        {{"hdr", {}}},
    };
    for (size_t i = 0; i < stacks.size(); ++i) {
        SCOPED_TRACE(stacks[i].front().filter);
        const std::string whole = path("whole-edit.jpg");
        const std::string streamed = path("streamed-edit.jpg");
        ASSERT_TRUE(apply(false, photoPath(), stacks[i], whole).saved);
        const ZrSaveResult result = apply(true, photoPath(), stacks[i], streamed);
        ASSERT_TRUE(result.saved) << result.reason;
        EXPECT_TRUE(withoutSaveTime(whole) == withoutSaveTime(streamed));
    }
}

// Cut inside the scan: the whole load refuses the file; the streamed one finds out at a band,
// fails the save with the same reason, and leaves the file that was at the path as it was.
TEST_F(StreamedPhoto, APhotoCutShortFailsTheSaveWithTheLoadsReason) {
    std::string bytes = fileText(photoPath());
    bytes.resize(bytes.size() * 3 / 5);
    const std::string cut = path("cut.jpg");
    std::ofstream(cut, std::ios::binary) << bytes;
    std::string loadReason;
    {
        test::LogCapture log;
        Engine engine;
        ASSERT_FALSE(engine.loadImage(cut, kZrLoadMaxSide, &loadReason));
    }
    for (const std::vector<Step>& steps : {std::vector<Step>{}, std::vector<Step>{{"adjust", {{"contrast", 0.6}}}}}) {
        SCOPED_TRACE(steps.empty() ? "no filter" : "a filter");
        const std::string output = path("kept.jpg");
        std::ofstream(output, std::ios::binary) << "what was there";
        test::LogCapture log;
        const ZrSaveResult result = apply(true, cut, steps, output);
        EXPECT_FALSE(result.saved);
        EXPECT_TRUE(result.unreadable);
        EXPECT_EQ(result.reason, loadReason);
        EXPECT_TRUE(log.contains("E Unable to get CGImage"));
        EXPECT_EQ(fileText(output), "what was there");
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mFolder)) ++files;
        EXPECT_EQ(files, 3u) << "the photo, the cut copy and the kept file only";
    }
}

}  // namespace
