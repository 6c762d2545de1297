#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "gpu/ProgramBinaryCache.h"
#include "tests/support/GlTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// The programs' cache lives in a folder of the test's own (XDG_CACHE_HOME), put back after.
class ProgramBinaryCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Mesa reads the cache folder for its own shader cache once, as the GL context is first
        // made: that happens here, under the user's folder, not under the test's short-lived one.
        { test::ScopedGlRenderer first; }
        std::string pattern = (fs::temp_directory_path() / "tessel-programs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        if (const char* cache = std::getenv("XDG_CACHE_HOME")) mOldCache = cache;
        ::setenv("XDG_CACHE_HOME", mRoot.c_str(), 1);
    }
    void TearDown() override {
        if (mOldCache)
            ::setenv("XDG_CACHE_HOME", mOldCache->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }

    fs::path folder() const { return mRoot / "tessel" / "programs"; }
    std::vector<fs::path> keptFiles() const {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder(), error)) files.push_back(entry.path());
        return files;
    }

    struct Drawn {
        cv::Mat image;
        int fromCache = 0;
    };
    // A fresh renderer (and so a fresh program look-up) draws the negative of source.
    static Drawn drawNegative(const cv::Mat& source) {
        test::ScopedGlRenderer gl;
        if (!gl.ok()) return {};
        test::createSlot(gl.renderer(), 0, source);
        test::onRenderQueue([&] {
            gpu::Renderer& renderer = gl.renderer();
            renderer.createTexture(1, {source.cols, source.rows}, true);
            renderer.useProgram("inv", std::nullopt, false);
            renderer.bindTexture(0, 0);
            renderer.renderToTexture(1, true);
        });
        return {test::readSlot(gl.renderer(), 1), gl.renderer().programsFromCache()};
    }
    // The exact negative: 255 - x on the colour channels, alpha kept.
    static cv::Mat negative(const cv::Mat& source) {
        cv::Mat expected = source.clone();
        expected.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) {
            for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uchar>(255 - pixel[c]);
        });
        return expected;
    }

    fs::path mRoot;
    std::optional<std::string> mOldCache;
};

TEST_F(ProgramBinaryCacheTest, AProgramKeptByOneRendererIsLoadedByTheNextAndDrawsTheSame) {
    const cv::Mat source = test::randomImage({23, 17}, CV_8UC4, 11);
    const Drawn first = drawNegative(source);
    EXPECT_EQ(first.fromCache, 0);
    EXPECT_EQ(test::maxDifference(first.image, negative(source)), 0);
    ASSERT_EQ(keptFiles().size(), 1u) << "the driver keeps no program binaries here";

    const Drawn second = drawNegative(source);
    EXPECT_EQ(second.fromCache, 1);
    EXPECT_EQ(test::maxDifference(second.image, negative(source)), 0);
}

// Whatever lies in the program's file, the program is compiled from its sources and draws
// exactly; the file is rewritten whole, so the renderer after that loads it again.
TEST_F(ProgramBinaryCacheTest, ABadKeptFileIsCompiledAroundAndReplaced) {
    const cv::Mat source = test::randomImage({19, 13}, CV_8UC4, 12);
    ASSERT_EQ(drawNegative(source).fromCache, 0);
    ASSERT_EQ(keptFiles().size(), 1u) << "the driver keeps no program binaries here";
    const fs::path file = keptFiles().front();
    const std::string good = readBytes(file);
    ASSERT_GT(good.size(), 200u);

    auto flipped = [&good](size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        return bytes;
    };
    std::string hugeKeyLength = good;
    hugeKeyLength.replace(8, 8, std::string(7, '\xFF') + '\x7F');
    struct Case {
        const char* name;
        std::function<void()> make;
        bool replaced;
    };
    const Case cases[] = {
        {"empty", [&] { writeBytes(file, ""); }, true},
        {"truncated", [&] { writeBytes(file, good.substr(0, good.size() / 2)); }, true},
        {"one byte more", [&] { writeBytes(file, good + "x"); }, true},
        {"wrong magic", [&] { writeBytes(file, flipped(0)); }, true},
        {"another program's key", [&] { writeBytes(file, flipped(40)); }, true},
        {"damaged binary", [&] { writeBytes(file, flipped(good.size() - 40)); }, true},
        {"key length past the end", [&] { writeBytes(file, hugeKeyLength); }, true},
        {"larger than the bound",
         [&] {
             writeBytes(file, good);
             fs::resize_file(file, gpu::ProgramBinaryCache::kMaxFileBytes + 1);
         },
         true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, true},
        {"a folder", [&] { fs::create_directory(file); }, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::error_code ignored;
        fs::remove_all(file, ignored);
        each.make();
        const Drawn drawn = drawNegative(source);
        EXPECT_EQ(drawn.fromCache, 0);
        EXPECT_EQ(test::maxDifference(drawn.image, negative(source)), 0);
        if (each.replaced) {
            EXPECT_TRUE(fs::is_regular_file(file));
            EXPECT_EQ(drawNegative(source).fromCache, 1);
        }
        EXPECT_EQ(keptFiles().size(), 1u) << "a temporary file was left";
    }
}

// A full folder keeps what it has and takes nothing more; the program is compiled as before.
TEST_F(ProgramBinaryCacheTest, AFullFolderTakesNoMorePrograms) {
    fs::create_directories(folder());
    for (size_t i = 0; i < gpu::ProgramBinaryCache::kMaxFiles; ++i)
        writeBytes(folder() / ("other-" + std::to_string(i) + ".bin"), "x");
    const cv::Mat source = test::randomImage({9, 7}, CV_8UC4, 13);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Drawn drawn = drawNegative(source);
        EXPECT_EQ(drawn.fromCache, 0);
        EXPECT_EQ(test::maxDifference(drawn.image, negative(source)), 0);
        EXPECT_EQ(keptFiles().size(), gpu::ProgramBinaryCache::kMaxFiles);
    }
}

}  // namespace
