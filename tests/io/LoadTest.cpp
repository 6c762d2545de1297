// The load: orientation against upright pixels worked out from the EXIF definitions, the size
// cap against OpenCV's own resize, and the mean luminance against its formula.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/io/ZrImageIO.h"
#include "tests/io/IoFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

using iotest::TempFolder;

// The upright image as the EXIF definition of each orientation describes it: where the stored
// image's row 0 and column 0 are meant to appear.
cv::Mat uprightByDefinition(const cv::Mat& stored, int orientation) {
    const int w = stored.cols, h = stored.rows;
    // Orientations 5 to 8 exchange rows and columns, so 3 x 2 stored pixels become 2 x 3.
    const bool swapped = orientation >= 5;
    cv::Mat upright(swapped ? w : h, swapped ? h : w, stored.type());
    for (int y = 0; y < upright.rows; ++y)
        for (int x = 0; x < upright.cols; ++x) {
            // Works backwards, from each upright pixel to the stored one it shows, so no pixel is
            // left unset.
            cv::Point from;
            switch (orientation) {
            case 1: from = {x, y}; break;
            case 2: from = {w - 1 - x, y}; break;
            case 3: from = {w - 1 - x, h - 1 - y}; break;
            case 4: from = {x, h - 1 - y}; break;
            case 5: from = {y, x}; break;
            // Stored row 0 ends up as the right column. For the 3 x 2 image, upright (0, 0) comes
            // from stored (0, 1) and upright (1, 0) from stored (0, 0).
            case 6: from = {y, h - 1 - x}; break;
            case 7: from = {w - 1 - y, h - 1 - x}; break;
            default: from = {w - 1 - y, x}; break;
            }
            upright.at<cv::Vec4b>(y, x) = stored.at<cv::Vec4b>(from);
        }
    return upright;
}

// Six distinct colours, no two alike under any turn or mirror of a 3 x 2 image.
cv::Mat asymmetric3x2() {
    cv::Mat image(2, 3, CV_8UC4);
    const uint8_t colours[6][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90},
                                   {100, 110, 120}, {130, 140, 150}, {160, 170, 180}};
    for (int i = 0; i < 6; ++i)
        image.at<cv::Vec4b>(i / 3, i % 3) = {colours[i][0], colours[i][1], colours[i][2], 255};
    return image;
}

// PNG keeps the pixels exactly, so the result can be compared for equality. Each round writes the
// file anew, which drops the previous round's tag, and log starts after the fixture is ready so
// that it sees only the load.
TEST(LoadOrientation, EveryExifValueGivesTheUprightPixels) {
    TempFolder folder;
    const cv::Mat stored = asymmetric3x2();
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string path = folder.path("oriented.png");
        iotest::writeWithOpenCv(path, stored);
        iotest::setExif(path, {{"Exif.Image.Orientation", std::to_string(orientation)}});
        test::LogCapture log;
        ZrMetadata metadata;
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
        EXPECT_EQ(iotest::maxDifference(bgra, uprightByDefinition(stored, orientation)), 0);
        // The tag stays as read; only a save sets it to 1.
        EXPECT_EQ(metadata.orientation(), orientation);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(LoadOrientation, UnknownValuesAreReportedAndLeaveThePixels) {
    TempFolder folder;
    const cv::Mat stored = asymmetric3x2();
    // 0 and 9 lie just outside the valid range. 300 does not fit in a byte and would be logged as
    // 44 if it were cut to one.
    for (int orientation : {0, 9, 300}) {
        SCOPED_TRACE(orientation);
        const std::string path = folder.path("odd.png");
        iotest::writeWithOpenCv(path, stored);
        iotest::setExif(path, {{"Exif.Image.Orientation", std::to_string(orientation)}});
        test::LogCapture log;
        ZrMetadata metadata;
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
        EXPECT_EQ(iotest::maxDifference(bgra, stored), 0);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"E Unknown orientation " + std::to_string(orientation)});
    }
}

TEST(LoadOrientation, JpegTakenSidewaysLoadsUpright) {
    TempFolder folder;
    const cv::Mat picture = iotest::testPicture(40, 30);
    cv::Mat bgr;
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    const std::string path = folder.path("sideways.jpg");
    iotest::writeWithOpenCv(path, bgr, {cv::IMWRITE_JPEG_QUALITY, 98});
    iotest::setExif(path, {{"Exif.Image.Orientation", "6"}});
    ZrMetadata metadata;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
    ASSERT_EQ(bgra.cols, 30);
    ASSERT_EQ(bgra.rows, 40);
    EXPECT_FLOAT_EQ(static_cast<float>(bgra.cols) / static_cast<float>(bgra.rows), 0.75f);
    // JPEG is lossy, so closeness to the turned original is measured instead of equality. The
    // alpha of 255 on both sides counts in the mean too.
    EXPECT_GT(iotest::psnr(bgra, uprightByDefinition(picture, 6)), 35);
}

// libheif turns the pixels by the file's own boxes; the EXIF tag that says the same must not
// turn them a second time, and stays in the properties as read.
TEST(LoadOrientation, HeifIsTurnedOnceByItsBoxes) {
    TempFolder folder;
    cv::Mat blocks(32, 48, CV_8UC4);
    // Six flat blocks of 16 x 16, three to a row. Block 5 sits at (32, 16) with blue 220, green 50
    // and red 485 % 256 = 229.
    for (int i = 0; i < 6; ++i)
        blocks(cv::Rect((i % 3) * 16, (i / 3) * 16, 16, 16)) =
            cv::Scalar(40 * i + 20, 200 - 30 * i, (i * 97) % 256, 255);
    cv::Mat rgb;
    cv::cvtColor(blocks, rgb, cv::COLOR_BGRA2RGB);
    const std::string path = folder.path("turned.heic");
    // Boxes and tag both say 6. A second turn would give 48 x 32 again, so the size checks below
    // already catch it.
    iotest::writeHeif(path, rgb, 6, 6);
    ZrMetadata metadata;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
    ASSERT_EQ(bgra.cols, 32);
    ASSERT_EQ(bgra.rows, 48);
    const cv::Mat expected = uprightByDefinition(blocks, 6);
    for (int i = 0; i < 6; ++i) {
        // Upright there are two blocks to a row and three rows; block 5 has its centre at (24,
        // 40). Sampling centres keeps clear of the block edges, where lossy coding smears colours.
        cv::Point centre((i % 2) * 16 + 8, (i / 2) * 16 + 8);
        cv::Vec4b got = bgra.at<cv::Vec4b>(centre), want = expected.at<cv::Vec4b>(centre);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 6) << i;
    }
    EXPECT_EQ(metadata.orientation(), 6);
}

// The stored size, and the size expected once the load has applied the cap.
struct CapCase {
    int width, height;
    int cappedWidth, cappedHeight;
};

TEST(LoadCap, TheLongerSideBecomes8192AsOpenCvResizes) {
    // 6000 * 8192 / 9000 is 5461.33, hence 5461. The 8192 square sits exactly on the limit and
    // must come back unresized.
    const CapCase cases[] = {{9000, 6000, 8192, 5461}, {6000, 9000, 5461, 8192}, {8192, 8192, 8192, 8192}};
    TempFolder folder;
    for (const CapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        cv::Mat small = iotest::testPicture(c.width / 50, c.height / 50), stored;
        cv::resize(small, stored, {c.width, c.height}, 0, 0, cv::INTER_NEAREST);
        cv::cvtColor(stored, stored, cv::COLOR_BGRA2BGR);
        const std::string path = folder.path("large.png");
        iotest::writeWithOpenCv(path, stored, {cv::IMWRITE_PNG_COMPRESSION, 1});
        ZrMetadata metadata;
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
        ASSERT_EQ(bgra.cols, c.cappedWidth);
        ASSERT_EQ(bgra.rows, c.cappedHeight);
        // The order of the rules: the cap on the decoded RGB, then the channel step.
        cv::Mat rgb, resized, expected;
        cv::cvtColor(stored, rgb, cv::COLOR_BGR2RGB);
        if (c.width > 8192 || c.height > 8192)
            cv::resize(rgb, resized, {c.cappedWidth, c.cappedHeight}, 0, 0, cv::INTER_LINEAR);
        else
            resized = rgb;
        cv::cvtColor(resized, expected, cv::COLOR_RGB2BGRA);
        EXPECT_EQ(iotest::maxDifference(bgra, expected), 0);
        // The property reports the stored width, 9000 in the first case, not the capped 8192.
        EXPECT_EQ(metadata.properties()->integer("PixelWidth"), c.width);
    }
}

// A JPEG twice the cap is decoded at half scale by its DCT, then resized exactly to the cap.
TEST(LoadCap, LargeJpegIsDecodedAtReducedDctScale) {
    TempFolder folder;
    cv::Mat small = iotest::testPicture(328, 164), stored;
    // Half of 16400 is 8200, still above 8192, while a quarter would be 4100 and too small. The
    // height follows as 8200 * 8192 / 16400 = 4096.
    cv::resize(small, stored, {16400, 8200}, 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(stored, stored, cv::COLOR_BGRA2BGR);
    const std::string path = folder.path("large.jpg");
    iotest::writeWithOpenCv(path, stored, {cv::IMWRITE_JPEG_QUALITY, 90});
    // Frees about 400 MB (16400 * 8200 * 3 bytes) before the decoders need memory of their own.
    stored.release();
    ZrMetadata metadata;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
    ASSERT_EQ(bgra.cols, 8192);
    ASSERT_EQ(bgra.rows, 4096);
    // A full decode followed by one resize would in general give other pixels, so the expected
    // image starts from OpenCV's own half-scale read.
    cv::Mat reduced = cv::imread(path, cv::IMREAD_REDUCED_COLOR_2), expected;
    ASSERT_EQ(reduced.cols, 8200);
    cv::resize(reduced, expected, {8192, 4096}, 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(expected, expected, cv::COLOR_BGR2BGRA);
    EXPECT_LE(iotest::maxDifference(bgra, expected), 1);
    // The file step alone gives every stored pixel.
    cv::Mat full;
    ASSERT_TRUE(decodeImageFile(path, full, metadata));
    EXPECT_EQ(full.cols, 16400);
    EXPECT_EQ(full.rows, 8200);
}

// Scalars are B, G, R, A, so the single-channel cases read off one weight each: red 0.2126, green
// 0.7152, blue 0.0722. White with alpha 0 still expects 1, so alpha must take no part.
TEST(LoadLuminance, Rec709WeightsOnTheChannelMeans) {
    struct Case {
        cv::Scalar bgra;
        float expected;
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, 1.f},
        {{0, 0, 0, 255}, 0.f},
        {{255, 255, 255, 0}, 1.f},
        {{0, 0, 255, 255}, 0.2126f},
        {{0, 255, 0, 255}, 0.7152f},
        {{255, 0, 0, 255}, 0.0722f},
        {{128, 128, 128, 255}, 128.f / 255.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bgra);
        cv::Mat image(7, 5, CV_8UC4, c.bgra);
        EXPECT_NEAR(meanLuminance(image), c.expected, 1e-6);
    }
    // The loop allows 1e-6; here white must be exactly 1, so rounding may not leave it just below.
    EXPECT_EQ(meanLuminance(cv::Mat(3, 3, CV_8UC4, cv::Scalar::all(255))), 1.f);
}

// A good load fills metadata and bgra first, so that the failing one has something to clear and
// something to leave alone.
TEST(LoadFailure, AFailedLoadLeavesTheMetadataEmpty) {
    TempFolder folder;
    const std::string path = folder.path("good.png");
    iotest::writeWithOpenCv(path, asymmetric3x2());
    iotest::setExif(path, {{"Exif.Image.Make", "Acme"}});
    ZrMetadata metadata;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
    ASSERT_NE(metadata.properties(), nullptr);
    ASSERT_FALSE(metadata.blocks().exif.empty());
    test::LogCapture log;
    // Shares the pixel buffer and keeps it alive, so its address cannot be reused. Equal data
    // pointers after the failure therefore mean that bgra still holds the old buffer.
    cv::Mat kept = bgra;
    EXPECT_FALSE(loadOrientedImage(folder.path("missing.png"), metadata, bgra));
    EXPECT_EQ(metadata.properties(), nullptr);
    EXPECT_TRUE(metadata.blocks().empty());
    EXPECT_EQ(bgra.data, kept.data);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"E Unable to create image source"});
}

}  // namespace
