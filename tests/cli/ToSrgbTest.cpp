// --to-srgb through the real `tessel` program: a Display P3 photo's results are converted to sRGB
// and carry the sRGB profile, in one process and in the batch's worker processes alike, and pass
// --verify; without it they keep the photo's values and profile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrImageIO.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

test::ChildResult runTessel(std::vector<std::string> args) {
    args.insert(args.begin(), TESSEL_BINARY);
    return test::runChild(args);
}

cv::Mat patches() {
    cv::Mat bgra(40, 120, CV_8UC4);
    const cv::Scalar colours[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {200, 120, 40, 255}};
    for (int i = 0; i < 3; ++i) bgra(cv::Rect(i * 40, 0, 40, 40)).setTo(colours[i]);
    return bgra;
}

TEST(ToSrgb, ResultsAreConvertedAndTaggedInOneProcessAndInTheWorkers) {
    test::TempDir dir;
    auto at = [&](const std::string& name) { return (dir.path() / name).string(); };
    const std::vector<uint8_t> p3 = profileFromColorCodes({12, 13, 6, true});
    ZrMetadata tagged;
    ZrMetadataBlocks blocks;
    blocks.icc = p3;
    tagged.setBlocks(blocks);
    ASSERT_TRUE(encodeImageFile(patches(), tagged, at("a.png")));
    ASSERT_TRUE(encodeImageFile(patches(), tagged, at("b.png")));
    // The reference: the engine's conversion of the same pixels (itself checked against
    // transicc), which the written file must hold within a level.
    cv::Mat expected = patches();
    ASSERT_TRUE(convertPixels(expected, p3, {}));

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> outputs;
        bool converted;
    };
    const std::vector<Case> cases = {
        {"one photo, checked", {"apply", at("a.png"), "-o", at("one.png"), "--to-srgb", "--verify"}, {"one.png"}, true},
        {"two photos in worker processes",
         {"apply", at("a.png"), at("b.png"), "--out-dir", at("out"), "--render-queues", "2", "--to-srgb", "--verify"},
         {"out/a.png", "out/b.png"},
         true},
        {"without the option", {"apply", at("a.png"), "-o", at("kept.png")}, {"kept.png"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ChildResult run = runTessel(c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& output : c.outputs) {
            SCOPED_TRACE(output);
            cv::Mat written;
            ZrMetadata metadata;
            ASSERT_TRUE(loadOrientedImage(at(output), metadata, written));
            EXPECT_EQ(metadata.blocks().icc, c.converted ? srgbProfile() : p3);
            EXPECT_LE(cv::norm(written, c.converted ? expected : patches(), cv::NORM_INF), 1.0);
        }
    }
}

}  // namespace
