// The helper makes a JPEG's thumbnail from the preview in its EXIF block when the preview shows
// the whole photo at the cache's size, and from the photo itself otherwise: the preview is
// painted a colour the photo never holds, so the pixels tell which way the thumbnail was made.

#include <cstring>

#include <gtest/gtest.h>
#include <QDateTime>
#include <QFileInfo>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/library/ThumbnailLoader.h"
#include "app/library/ThumbnailStore.h"
#include "engine/io/ZrImageIO.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ExifPreviewJpeg.h"

namespace {

const cv::Scalar kMagenta(255, 0, 255);

std::vector<uint8_t> jpegOf(const cv::Mat& bgr) {
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, 92});
    return bytes;
}

// Ramps of blue and green under a dim red: never magenta.
cv::Mat photoPicture(int width, int height) {
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x) = {uint8_t(255 * x / width), uint8_t(255 * y / height), 60};
    return picture;
}

cv::Mat magenta(int width, int height) {
    return cv::Mat(height, width, CV_8UC3, kMagenta);
}

bool isMagenta(const QImage& image) {
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    double red = 0, green = 0, blue = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            QRgb pixel = rgb.pixel(x, y);
            red += qRed(pixel), green += qGreen(pixel), blue += qBlue(pixel);
        }
    double n = double(rgb.width()) * rgb.height();
    return red / n > 230 && green / n < 25 && blue / n > 230;
}

// What the photo's own decode gives, as the helper made it before previews were used.
QImage fullDecode(const QString& path, int side) {
    ZrThumbnail thumbnail;
    if (!loadOrientedThumbnail(path.toStdString(), side, thumbnail)) return {};
    QImage image(thumbnail.bgra.cols, thumbnail.bgra.rows, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), thumbnail.bgra.ptr(y), size_t(image.width()) * 4);
    return image;
}

TEST(ThumbnailPreview, TheHelperUsesAPreviewOnlyWhereItShowsTheWholePhotoAtTheCachesSize) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    const std::vector<uint8_t> photo = jpegOf(photoPicture(1600, 1200));
    cv::Mat letterbox = magenta(160, 120);
    letterbox(cv::Rect(0, 0, 160, 13)).setTo(cv::Scalar(0, 0, 0));
    letterbox(cv::Rect(0, 107, 160, 13)).setTo(cv::Scalar(0, 0, 0));
    const std::vector<uint8_t> good = jpegOf(magenta(320, 240));

    struct Case {
        const char* name;
        std::vector<uint8_t> photo;
        testsupport::ExifPreview preview;
        ThumbnailFlavor flavor;
        bool fromPreview;
        QSize size;       // the thumbnail's, upright
        QSize photoSize;  // the photo's, upright
    };
    const std::vector<Case> cases = {
        {"large.jpg", photo, {.jpeg = good}, ThumbnailFlavor::large, true, {256, 192}, {1600, 1200}},
        {"normal.jpg", photo, {.jpeg = good}, ThumbnailFlavor::normal, true, {128, 96}, {1600, 1200}},
        {"xx-large.jpg", photo, {.jpeg = jpegOf(magenta(1024, 768))}, ThumbnailFlavor::xxLarge, true, {1024, 768},
         {1600, 1200}},
        {"x-large.jpg", photo, {.jpeg = good}, ThumbnailFlavor::xLarge, false, {512, 384}, {1600, 1200}},
        {"turned.jpg", photo, {.jpeg = good, .orientation = 6}, ThumbnailFlavor::normal, true, {96, 128},
         {1200, 1600}},
        {"small.jpg", photo, {.jpeg = jpegOf(magenta(160, 120))}, ThumbnailFlavor::large, false, {256, 192},
         {1600, 1200}},
        {"boxed.jpg", jpegOf(photoPicture(1500, 1000)), {.jpeg = jpegOf(letterbox)}, ThumbnailFlavor::normal, false,
         {128, 85}, {1500, 1000}},
        {"outside.jpg", photo, {.jpeg = good, .storedOffset = 65000}, ThumbnailFlavor::normal, false, {128, 96},
         {1600, 1200}},
        {"broken.jpg", photo, {.jpeg = std::vector<uint8_t>(good.begin(), good.begin() + 400)},
         ThumbnailFlavor::normal, false, {128, 96}, {1600, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = testsupport::withExifPreview(c.photo, c.preview);
        QString path = folder.addBytes(c.name, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                          qsizetype(bytes.size())));
        Photo photo = test::photoAt(path);
        ThumbnailLoader loader(TESSEL_BINARY, 1);
        loader.setFlavor(c.flavor);
        loader.request(photo, true);
        ASSERT_TRUE(test::waitFor([&] { return loader.image(photo) || loader.hasFailed(photo); }, 30));
        ASSERT_TRUE(loader.image(photo));
        QImage image = *loader.image(photo);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(isMagenta(image), c.fromPreview);
        if (!c.fromPreview) {
            // The photo's own decode, pixel for pixel (the cache is a lossless PNG).
            EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), fullDecode(path, flavorSide(c.flavor)));
        }
        // The cache records the photo's own upright size, not the preview's.
        QImage cached(ThumbnailStore::thumbnailPath(ThumbnailKey::forFile(path, photo.modified), c.flavor));
        EXPECT_EQ(cached.text("Thumb::Image::Width").toInt(), c.photoSize.width());
        EXPECT_EQ(cached.text("Thumb::Image::Height").toInt(), c.photoSize.height());
    }
}

}  // namespace
