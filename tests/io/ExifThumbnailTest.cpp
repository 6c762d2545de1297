// Thumbnails from the preview in a JPEG's EXIF block: taken when the preview shows the whole
// photo at the size asked for, compared with OpenCV's own decode and area reduction; turned by
// the photo's orientation as the EXIF definitions say; and refused, so that the photo itself is
// decoded, for every preview that is too small, letterboxed, broken or pointing elsewhere.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrExifFields.h"
#include "engine/io/ZrExifThumbnail.h"
#include "engine/io/ZrImageIO.h"
#include "tests/io/IoFixtures.h"
#include "tests/support/ExifPreviewJpeg.h"

namespace {

using testsupport::ExifPreview;

constexpr int kSide = 128;

std::vector<uint8_t> jpegOf(const cv::Mat& bgra, int quality = 92) {
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", bgra, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return bytes;
}

cv::Mat filled(int width, int height, cv::Scalar colour) {
    return cv::Mat(height, width, CV_8UC4, colour);
}

// A colour no test picture holds: the thumbnail shows it only when it came from the preview.
const cv::Scalar kPreviewMagenta(255, 0, 255, 255);

bool fromPreview(const ZrThumbnail& thumbnail) {
    const cv::Scalar mean = cv::mean(thumbnail.bgra);
    return mean[0] > 230 && mean[1] < 25 && mean[2] > 230;
}

// The upright image by the EXIF definition of each orientation: where the stored image's row 0
// and column 0 are meant to appear.
cv::Mat upright(const cv::Mat& stored, int orientation) {
    const int w = stored.cols, h = stored.rows;
    cv::Mat result(orientation >= 5 ? w : h, orientation >= 5 ? h : w, stored.type());
    for (int y = 0; y < result.rows; ++y)
        for (int x = 0; x < result.cols; ++x) {
            const cv::Point from[9] = {{}, {x, y}, {w - 1 - x, y}, {w - 1 - x, h - 1 - y}, {x, h - 1 - y},
                                       {y, x}, {y, h - 1 - x}, {w - 1 - y, h - 1 - x}, {w - 1 - y, x}};
            result.at<cv::Vec4b>(y, x) = stored.at<cv::Vec4b>(from[orientation]);
        }
    return result;
}

double meanDifference(const cv::Mat& a, const cv::Mat& b) {
    return cv::norm(a, b, cv::NORM_L1) / double(a.total() * a.channels());
}

TEST(ExifThumbnail, APreviewOfThePhotoGivesWhatTheFullDecodeReducedGives) {
    const cv::Mat photo = iotest::testPicture(1500, 1000);
    cv::Mat preview;
    cv::resize(photo, preview, {300, 200}, 0, 0, cv::INTER_AREA);
    const std::vector<uint8_t> photoJpeg = jpegOf(photo, 95);
    cv::Mat reference;
    cv::resize(cv::imdecode(photoJpeg, cv::IMREAD_COLOR), reference, {kSide, 85}, 0, 0, cv::INTER_AREA);
    cv::cvtColor(reference, reference, cv::COLOR_BGR2BGRA);
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const std::vector<uint8_t> file =
            testsupport::withExifPreview(photoJpeg, {.jpeg = jpegOf(preview, 95), .bigEndian = bigEndian});
        ZrThumbnail thumbnail;
        ASSERT_TRUE(zrExifThumbnailOf(file.data(), file.size(), kSide, thumbnail));
        EXPECT_EQ(thumbnail.width, 1500);
        EXPECT_EQ(thumbnail.height, 1000);
        ASSERT_EQ(thumbnail.bgra.size(), reference.size());
        // Two JPEG round trips and two reductions apart: within 2 levels on average, 30 dB.
        EXPECT_LT(meanDifference(thumbnail.bgra, reference), 2.0);
        EXPECT_GT(iotest::psnr(thumbnail.bgra, reference), 30);
    }
}

TEST(ExifThumbnail, ThePreviewIsTurnedByThePhotosOrientation) {
    // Quadrants of four colours on the preview, none alike under a turn or a mirror.
    cv::Mat preview = filled(300, 200, {0, 0, 0, 255});
    const cv::Scalar colours[4] = {{250, 20, 20, 255}, {20, 250, 20, 255}, {20, 20, 250, 255}, {250, 250, 20, 255}};
    for (int i = 0; i < 4; ++i)
        preview(cv::Rect((i % 2) * 150, (i / 2) * 100, 150, 100)).setTo(colours[i]);
    const std::vector<uint8_t> previewJpeg = jpegOf(preview, 98);
    cv::Mat stored;
    cv::resize(cv::imdecode(previewJpeg, cv::IMREAD_COLOR), stored, {kSide, 85}, 0, 0, cv::INTER_AREA);
    cv::cvtColor(stored, stored, cv::COLOR_BGR2BGRA);
    const std::vector<uint8_t> photoJpeg = jpegOf(iotest::testPicture(1200, 800));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::vector<uint8_t> file =
            testsupport::withExifPreview(photoJpeg, {.jpeg = previewJpeg, .orientation = orientation});
        ZrThumbnail thumbnail;
        ASSERT_TRUE(zrExifThumbnailOf(file.data(), file.size(), kSide, thumbnail));
        const cv::Mat expected = upright(stored, orientation);
        ASSERT_EQ(thumbnail.bgra.size(), expected.size());
        EXPECT_EQ(thumbnail.width, orientation >= 5 ? 800 : 1200);
        // Block colours agree away from the edges, where both reductions average the same pixels.
        EXPECT_LT(meanDifference(thumbnail.bgra, expected), 3.0);
    }
}

// Everything else stands aside for the photo's own decode.
TEST(ExifThumbnail, APreviewThatDoesNotShowTheWholePhotoIsRefused) {
    const std::vector<uint8_t> photo = jpegOf(iotest::testPicture(1500, 1000));
    const std::vector<uint8_t> good = jpegOf(filled(300, 200, kPreviewMagenta));
    std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> garbled = good;
    for (size_t i = garbled.size() / 3; i < garbled.size() - 2; ++i) garbled[i] = uint8_t(i * 37);
    std::vector<uint8_t> png;
    cv::imencode(".png", filled(300, 200, kPreviewMagenta), png);
    // 160 x 120 with bars above and below a 3:2 picture, as cameras pad it.
    cv::Mat letterbox = filled(160, 120, {0, 0, 0, 255});
    letterbox(cv::Rect(0, 7, 160, 107)).setTo(kPreviewMagenta);
    cv::Mat boxedLarge = filled(320, 240, {0, 0, 0, 255});
    boxedLarge(cv::Rect(0, 13, 320, 214)).setTo(kPreviewMagenta);

    struct Case {
        const char* what;
        ExifPreview preview;
        std::vector<uint8_t> photo;
        int side = kSide;
    };
    const std::vector<Case> cases = {
        {"smaller than the side", {.jpeg = jpegOf(filled(120, 80, kPreviewMagenta))}, photo},
        {"letterboxed 160 x 120", {.jpeg = jpegOf(letterbox)}, photo},
        {"letterboxed 320 x 240", {.jpeg = jpegOf(boxedLarge)}, photo},
        {"another aspect by two pixels", {.jpeg = jpegOf(filled(300, 198, kPreviewMagenta))}, photo},
        {"cut in half", {.jpeg = cut}, photo},
        {"garbled after its header", {.jpeg = garbled}, photo},
        {"a PNG", {.jpeg = png}, photo},
        {"offset past the segment", {.jpeg = good, .storedOffset = 60000}, photo},
        {"offset wrapping around", {.jpeg = good, .storedOffset = 0xFFFFFFF0u, .storedLength = 0x20}, photo},
        {"length past the segment", {.jpeg = good, .storedLength = uint32_t(good.size() + 1)}, photo},
        {"length zero", {.jpeg = good, .storedLength = 0}, photo},
        {"offset into the directories", {.jpeg = good, .storedOffset = 8}, photo},
        {"a photo no larger than the side", {.jpeg = jpegOf(filled(150, 100, kPreviewMagenta))},
         jpegOf(iotest::testPicture(150, 100)), 150},
        {"a preview larger than its photo", {.jpeg = jpegOf(filled(600, 400, kPreviewMagenta))},
         jpegOf(iotest::testPicture(300, 200))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = testsupport::withExifPreview(c.photo, c.preview);
        ZrThumbnail thumbnail;
        EXPECT_FALSE(zrExifThumbnailOf(file.data(), file.size(), c.side, thumbnail));
        // The photo itself still decodes, and its EXIF fields still read.
        EXPECT_EQ(zrJpegExifFields(file.data(), file.size()).orientation, 1);
    }
    ZrThumbnail none;
    EXPECT_FALSE(zrExifThumbnailOf(photo.data(), photo.size(), kSide, none)) << "no EXIF block at all";
}

TEST(ExifThumbnail, ThePreviewIsInThePhotosColours) {
    iotest::TempFolder folder;
    const std::string path = folder.path("wide.jpg");
    iotest::writeWithOpenCv(path, iotest::testPicture(1500, 1000));
    const std::vector<uint8_t> displayP3 = profileFromColorCodes({12, 13, 6, true});
    iotest::setExif(path, {}, displayP3);
    iotest::writeBytes(path, testsupport::withExifPreview(iotest::readBytes(path),
                                                          {.jpeg = jpegOf(filled(300, 200, kPreviewMagenta))}));
    ZrThumbnail fromPhoto, fromItsPreview;
    ASSERT_TRUE(loadOrientedThumbnail(path, kSide, fromPhoto));
    ASSERT_TRUE(loadExifThumbnail(path, kSide, fromItsPreview));
    ASSERT_TRUE(fromPreview(fromItsPreview));
    EXPECT_FALSE(fromPhoto.profile.empty());
    EXPECT_EQ(fromItsPreview.profile, fromPhoto.profile);
}

TEST(ExifThumbnail, AFileIsReadOnlyWhenItIsARegularOne) {
    iotest::TempFolder folder;
    const std::vector<uint8_t> file = testsupport::withExifPreview(
        jpegOf(iotest::testPicture(1500, 1000)), {.jpeg = jpegOf(filled(300, 200, kPreviewMagenta))});
    iotest::writeBytes(folder.path("photo.jpg"), file);
    ZrThumbnail thumbnail;
    ASSERT_TRUE(loadExifThumbnail(folder.path("photo.jpg"), kSide, thumbnail));
    EXPECT_TRUE(fromPreview(thumbnail));
    EXPECT_EQ(thumbnail.bgra.cols, kSide);
    EXPECT_EQ(thumbnail.bgra.rows, 85);
    // A FIFO without a writer would block a plain open.
    ASSERT_EQ(mkfifo(folder.path("pipe.jpg").c_str(), 0600), 0);
    ZrThumbnail none;
    EXPECT_FALSE(loadExifThumbnail(folder.path("pipe.jpg"), kSide, none));
    EXPECT_FALSE(loadExifThumbnail(folder.path("missing.jpg"), kSide, none));
}

}  // namespace
