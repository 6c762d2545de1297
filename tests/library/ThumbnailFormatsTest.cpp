// The formats of the grid come from the engine's format table alone: every extension of every
// row is listed, what the engine both reads and writes opens, and every format it reads has
// thumbnails that match its own load reduced by OpenCV. A new decode-only format then needs a
// fixture here and nothing in the application.

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <QDir>
#include <QFile>

#include "app/library/PhotoFormats.h"
#include "app/library/ThumbnailDecoder.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrImageIO.h"
#include "tests/library/LibraryFixture.h"
#include "tests/limits/HostileFiles.h"
#include "tests/support/DngWriter.h"

namespace {

QByteArray asBytes(const limits::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Three bytes between the first segment and the next marker: libjpeg warns ("extraneous bytes
// before marker") and decodes the whole image, as the command line does.
QByteArray withStrayBytes(QByteArray jpeg) {
    qsizetype second = 2 + 2 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    jpeg.insert(second, QByteArray("\x00\x11\x22", 3));
    return jpeg;
}

cv::Mat fromImage(const QImage& image) {
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    cv::Mat view(argb.height(), argb.width(), CV_8UC4, const_cast<uchar*>(argb.constBits()),
                 size_t(argb.bytesPerLine()));
    return view.clone();
}

// The photo as a camera's DNG with a preview first: linear values that develop back to it.
std::vector<uint8_t> rawPhoto(const cv::Mat& bgr) {
    cv::Mat linear(bgr.rows, bgr.cols, CV_64FC3);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b& pixel = bgr.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c) linear.at<cv::Vec3d>(y, x)[c] = std::pow(pixel[2 - c] / 255.0, 563.0 / 256.0);
        }
    test::DngScene scene;
    scene.camera = linear;
    scene.preview = true;
    return test::dngBytes(scene);
}

struct FormatFixture {
    std::string format;  // the row's name in zrFileFormats
    const char* file;
    std::function<QByteArray()> bytes;
    double meanTolerance;  // mean absolute difference per sample, in levels
};

std::vector<FormatFixture> fixtures(const test::LibraryFolder& folder) {
    const cv::Mat photo = limits::testPhoto(900, 600);
    auto openCv = [photo](const char* extension) {
        return [photo, extension] { return asBytes(limits::encodeWithOpenCv(photo, extension)); };
    };
    auto heif = [photo, &folder] {
        cv::Mat bgra;
        cv::cvtColor(photo, bgra, cv::COLOR_BGR2BGRA);
        std::string path = QFile::encodeName(folder.path("written.heic")).toStdString();
        if (!encodeImageFile(bgra, ZrMetadata(), path)) return QByteArray();
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // JPEGs decode at a reduced DCT scale for the thumbnail: a little further from the full
    // decode than the other formats, which reduce the very pixels the load gives.
    return {
        {"jpeg", "photo.jpg", openCv(".jpg"), 2.0},
        {"jpeg", "turned.jpg", [] { return test::jpegBytes({.orientation = 6, .width = 640, .height = 400}); }, 2.0},
        {"jpeg", "stray.jpg", [openCv] { return withStrayBytes(openCv(".jpg")()); }, 2.0},
        {"png", "photo.png", openCv(".png"), 0.5},
        {"heif", "photo.heic", heif, 0.5},
        // A thumbnail far below a raw photo's size is developed at half size, each 2 x 2 block of
        // photosites binned instead of demosaiced: a level apart from the full development.
        {"raw", "photo.dng", [photo] { return asBytes(rawPhoto(photo)); }, 1.5},
        {"tiff", "photo.tif", openCv(".tiff"), 0.5},
        {"webp", "photo.webp", openCv(".webp"), 0.5},
        {"bmp", "photo.bmp", openCv(".bmp"), 0.5},
        {"gif", "photo.gif", [photo] { return asBytes(limits::encodeGif(photo)); }, 0.5},
    };
}

TEST(PhotoFormats, ListsEveryExtensionOfTheFormatTable) {
    for (const ZrFileFormat& format : zrFileFormats()) {
        for (const std::string& extension : format.extensions) {
            QString name = QString::fromStdString("photo" + extension);
            EXPECT_TRUE(isListedPhotoName(name)) << name.toStdString();
            EXPECT_TRUE(isListedPhotoName(name.toUpper())) << name.toStdString();
        }
    }
    EXPECT_TRUE(isListedPhotoName("raw.DNG")) << "camera RAW files are listed, and refused on open";
    EXPECT_FALSE(isListedPhotoName("notes.txt"));
}

TEST(PhotoFormats, OpensWhatTheEngineReadsAndWrites) {
    test::LibraryFolder folder;
    for (const FormatFixture& fixture : fixtures(folder)) {
        QByteArray head = fixture.bytes().left(kFormatHeadBytes);
        const ZrFileFormat* format = zrFormatOf(head.constData(), size_t(head.size()));
        ASSERT_TRUE(format) << fixture.file;
        EXPECT_EQ(format->name, fixture.format) << fixture.file;
        QString extension = editableExtension(head);
        if (format->name == "raw") {
            EXPECT_EQ(extension, "jpeg") << fixture.file << " opens, and its edit is saved as a JPEG";
        } else if (format->written.empty()) {
            EXPECT_TRUE(extension.isEmpty()) << fixture.file << " has no encoder, so it does not open";
        } else {
            EXPECT_TRUE(zrIsWritableExtension("." + extension.toStdString())) << fixture.file;
        }
    }
}

TEST(ThumbnailDecoder, EveryFormatTheEngineReadsMatchesItsLoadReducedByOpenCv) {
    test::LibraryFolder folder;
    std::set<std::string> covered;
    constexpr int kSide = 128;
    for (const FormatFixture& fixture : fixtures(folder)) {
        SCOPED_TRACE(fixture.file);
        QByteArray bytes = fixture.bytes();
        ASSERT_FALSE(bytes.isEmpty());
        QByteArray path = QFile::encodeName(folder.addBytes(fixture.file, bytes));
        covered.insert(fixture.format);

        ZrMetadata metadata;
        cv::Mat full;
        ASSERT_TRUE(loadOrientedImage(path.toStdString(), metadata, full));
        cv::Size size = cappedLoadSize(full.cols, full.rows, kSide);
        cv::Mat reference;
        cv::resize(full, reference, size, 0, 0, cv::INTER_AREA);
        // Thumbnails are sRGB: a photo in other colours (a raw file's working space) is converted
        // (the conversion itself is checked against Little CMS's own converter elsewhere).
        ASSERT_TRUE(convertPixels(reference, photoProfile(metadata.blocks()), {}));

        ThumbnailImage thumbnail = decodeThumbnail(path, kSide);
        ASSERT_EQ(thumbnail.outcome, ThumbnailImage::Outcome::made);
        EXPECT_EQ(thumbnail.width, full.cols) << "the photo's own size, upright";
        EXPECT_EQ(thumbnail.height, full.rows);
        cv::Mat ours = fromImage(thumbnail.image);
        ASSERT_EQ(ours.size(), reference.size());
        cv::Mat difference;
        cv::absdiff(ours, reference, difference);
        cv::Scalar mean = cv::mean(difference);
        EXPECT_LT((mean[0] + mean[1] + mean[2]) / 3, fixture.meanTolerance);
        EXPECT_LT(cv::norm(difference, cv::NORM_INF), 48) << "no region off";
    }
    for (const ZrFileFormat& format : zrFileFormats())
        EXPECT_TRUE(covered.count(format.name)) << "no thumbnail fixture for the format " << format.name;
}

TEST(ThumbnailDecoder, TellsAFileThatCannotBeReadFromOneThatCannotBeDecoded) {
    test::LibraryFolder folder;
    struct Case {
        const char* what;
        QByteArray path;
        ThumbnailImage::Outcome outcome;
    } cases[] = {
        {"missing", QFile::encodeName(folder.path("gone.jpg")), ThumbnailImage::Outcome::unreadable},
        {"a folder", QFile::encodeName(folder.path("album.jpg")), ThumbnailImage::Outcome::unreadable},
        {"garbage", QFile::encodeName(folder.addBytes("garbage.jpg", "\xFF\xD8\xFF\xE0 no JPEG")),
         ThumbnailImage::Outcome::undecodable},
    };
    ASSERT_TRUE(QDir(folder.root()).mkdir("album.jpg"));
    for (const Case& c : cases) EXPECT_EQ(decodeThumbnail(c.path, 128).outcome, c.outcome) << c.what;
}

}  // namespace
