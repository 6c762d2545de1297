// A one-shot apply's streamed save on the real GL renderer: the last per-pixel pass renders a
// band of rows at a time straight into the encoder. The file must hold what a frame's whole
// output gives, at band boundaries too, for the stacks that leave their last pass to the save
// and for one that cannot.
//
// Tolerance: 1 level. A band is drawn through a viewport offset by its first row, which moves
// the interpolated texture coordinate in its last bits, so a filter that reads the position (the
// vignette) may land one level off at a few pixels; a band placed a row off would differ far more
// on these noisy photos. A JPEG must be exactly the encode of the band's pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/io/ZrImageIO.h"
#include "engine/render/ZrTailRows.h"
#include "gpu/Renderer.h"
#include "tests/support/EngineInternals.h"
#include "tests/support/GlTestSupport.h"

namespace {

struct Step {
    const char* filter;
    ZrFilterArgsMap args;
};

struct BandCase {
    const char* name;
    std::vector<Step> steps;
    ZrSize size;
    // How many filters the one-shot render leaves to the save: its last pass.
    size_t leftToTheSave;
};

// 1030 pixels a row make a band of 960 rows (4 MiB, in whole 64-row tiles): 2101 rows end in a
// band of 181 that is read from a band texture placed higher, and every boundary cuts through
// the blur's support.
const BandCase kCases[] = {
    {"sharpen, tone line and vignette in one pass from the source",
     {{"usm", {{"stdev", 4.0}, {"val", 0.8}}},
      {"adjust", {{"contrast", 0.6}, {"exposure", 0.55}}},
      {"vignette", {{"val", 0.5}}}},
     {1030, 2101}, 3},
    {"a vignette alone above a blur", {{"gblur", {{"stdev", 3.0}}}, {"vignette", {{"val", 0.7}}}}, {1030, 2101}, 1},
    {"one tone line, a band taller than the image", {{"adjust", {{"saturation", 0.3}}}}, {333, 517}, 1},
    {"a blur on top renders whole", {{"adjust", {{"contrast", 0.7}}}, {"gblur", {{"stdev", 2.0}}}}, {1030, 2101}, 0},
};

std::vector<char> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

cv::Mat readAsBgra(const std::string& path) {
    cv::Mat read = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (read.channels() == 3) cv::cvtColor(read, read, cv::COLOR_BGR2BGRA);
    return read;
}

cv::Mat photoOf(ZrSize size) {
    cv::Mat photo = test::structuredImage(size);
    cv::Mat noise = test::randomImage(size, CV_8UC4, 7);
    cv::addWeighted(photo, 0.8, noise, 0.2, 0.0, photo);
    return photo;
}

void pushSteps(Engine& engine, const cv::Mat& photo, const std::vector<Step>& steps) {
    EngineInternals::context(engine).pendingImage = photo.clone();
    for (const Step& step : steps) ASSERT_GE(engine.push(step.filter, step.args), 0) << step.filter;
}

class BandedOutput : public test::GlTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BandedOutput, StreamedSaveHoldsTheWholeOutput) {
    const BandCase& c = GetParam();
    const cv::Mat photo = photoOf(c.size);
    // A folder of this case's own: the cases run as processes at the same time.
    std::string folder = ::testing::TempDir() + "banded-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    folder += '/';

    // The reference: a frame's output, read back whole.
    cv::Mat whole;
    {
        Engine framed{&renderer()};
        pushSteps(framed, photo, c.steps);
        test::onRenderQueue([&] { framed.render(); });
        whole = test::onRenderQueue([&] { return EngineInternals::output(framed); });
        ASSERT_EQ(whole.size(), cv::Size(c.size.width, c.size.height));
        test::onRenderQueue([&] {
            for (int index : {0, 1, 2}) renderer().releaseTexture(index);
        });
    }
    const std::string bandedJpeg = folder + "banded-reference.jpg";
    cv::Mat banded;

    for (const char* extension : {".png", ".jpg"}) {
        SCOPED_TRACE(extension);
        Engine oneShot{&renderer()};
        pushSteps(oneShot, photo, c.steps);
        test::onRenderQueue([&] { oneShot.renderOnce(); });
        const ZrFilterStack& stack = EngineInternals::context(oneShot).stack;
        EXPECT_EQ(stack.deferredTail, c.leftToTheSave);
        if (c.leftToTheSave > 0)
            EXPECT_FALSE(renderer().textureExists(static_cast<int>(stack.dstIndex))) << "no output texture is made";
        const std::string file = folder + "banded" + extension;
        ZrSaveResult result = test::onRenderQueue([&] {
            return oneShot.saveImage({file, {}, ZrSaveOutput::Streamed});
        });
        ASSERT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(result.size, c.size);
        if (std::string(extension) == ".png") {
            banded = readAsBgra(file);
            EXPECT_LE(test::maxDifference(banded, whole), 1);
        } else {
            // With the metadata the save wrote.
            ASSERT_TRUE(encodeImageFile(banded, oneShot.getMetadata(), bandedJpeg));
            EXPECT_EQ(fileBytes(file), fileBytes(bandedJpeg)) << "the rows reach the encoder in order";
        }
        for (int index : {0, 1, 2}) EXPECT_FALSE(renderer().textureExists(index)) << index;
        std::remove(file.c_str());
    }
    std::remove(bandedJpeg.c_str());
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Stacks, BandedOutput, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A reader that wants the whole output after a one-shot render (a snapshot, a kept save) gets
// the pass rendered whole first, with the same pixels as the bands.
TEST_F(BandedOutput, AWholeReadAfterAOneShotRenderRendersTheLeftPass) {
    const BandCase& c = kCases[0];
    const cv::Mat photo = photoOf(c.size);
    Engine oneShot{&renderer()};
    pushSteps(oneShot, photo, c.steps);
    test::onRenderQueue([&] { oneShot.renderOnce(); });
    cv::Mat banded = test::onRenderQueue([&] {
        ZrEngine::Context& context = EngineInternals::context(oneShot);
        ZrEnv env(renderer(), context.meanLuminance);
        std::lock_guard lock(context.stack.mutex());
        zr::ZrTailRows rows(context.stack, env);
        cv::Mat out(c.size.height, c.size.width, CV_8UC4);
        for (int first = 0; first < c.size.height; first += rows.bandRows()) {
            const int count = std::min(rows.bandRows(), c.size.height - first);
            const uint8_t* band = rows.rows(first, count);
            if (!band) return cv::Mat();
            std::memcpy(out.ptr(first), band, static_cast<size_t>(count) * out.step);
        }
        return out;
    });
    ASSERT_FALSE(banded.empty());
    cv::Mat whole = test::onRenderQueue([&] { return EngineInternals::output(oneShot); });
    EXPECT_EQ(EngineInternals::context(oneShot).stack.deferredTail, 0u);
    EXPECT_LE(test::maxDifference(whole, banded), 1);
}

// The band after the one read is rendered ahead of the reader; a reader that asks for fewer
// rows than a band, across bands, goes back up or starts at the bottom still gets the rows it
// asked for, exactly as a reader of whole bands gets them.
TEST_F(BandedOutput, RowsReadInAnyOrderAreThePassesRows) {
    const BandCase& c = kCases[0];
    const cv::Mat photo = photoOf(c.size);
    Engine oneShot{&renderer()};
    pushSteps(oneShot, photo, c.steps);
    test::onRenderQueue([&] { oneShot.renderOnce(); });
    // Each order is a list of (first row, count); every row of the image is read at least once.
    const int height = c.size.height;
    using Reads = std::vector<std::pair<int, int>>;
    auto downBy = [height](int step) {
        Reads reads;
        for (int first = 0; first < height; first += step) reads.push_back({first, std::min(step, height - first)});
        return reads;
    };
    const int band = 960;
    const std::vector<std::pair<const char*, Reads>> orders = {
        {"a band at a time", downBy(band)},
        {"seven rows at a time", downBy(7)},
        {"a compressor's bands of 496 rows", downBy(496)},
        {"bottom first", {{band, height - band}, {0, band}}},
        {"a band twice, then back up", {{0, band}, {0, band}, {band, band}, {3, 40}, {2 * band, height - 2 * band}}},
    };
    std::vector<cv::Mat> results = test::onRenderQueue([&] {
        ZrEngine::Context& context = EngineInternals::context(oneShot);
        ZrEnv env(renderer(), context.meanLuminance);
        std::lock_guard lock(context.stack.mutex());
        std::vector<cv::Mat> outs;
        for (const auto& [name, reads] : orders) {
            zr::ZrTailRows rows(context.stack, env);
            EXPECT_EQ(rows.bandRows(), band) << name;
            cv::Mat out(c.size.height, c.size.width, CV_8UC4, cv::Scalar::all(0));
            for (const auto& [first, count] : reads) {
                const uint8_t* got = rows.rows(first, count);
                if (!got) break;
                std::memcpy(out.ptr(first), got, static_cast<size_t>(count) * out.step);
            }
            outs.push_back(out);
        }
        return outs;
    });
    cv::Mat whole = test::onRenderQueue([&] { return EngineInternals::output(oneShot); });
    ASSERT_EQ(results.size(), orders.size());
    for (size_t i = 0; i < orders.size(); ++i) {
        EXPECT_LE(test::maxDifference(whole, results[i]), 1) << orders[i].first;
        EXPECT_EQ(test::maxDifference(results.front(), results[i]), 0) << orders[i].first;
    }
}

}  // namespace
