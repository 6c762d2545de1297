#include "tests/library/LibraryFixture.h"

#include <sys/time.h>

#include <cstdio>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QWidget>
#include <opencv2/imgcodecs.hpp>
#include <turbojpeg.h>
#include <zlib.h>

#include "app/base/Translations.h"
#include "app/library/PhotoLibrary.h"
#include "app/shell/NavigationController.h"
#include "tests/app/QtTestEnvironment.h"

namespace test {
namespace {

class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : mBig(bigEndian) {}

    void u16(uint32_t value) {
        if (mBig)
            bytes += char(value >> 8), bytes += char(value);
        else
            bytes += char(value), bytes += char(value >> 8);
    }
    void u32(uint32_t value) {
        if (mBig)
            for (int s = 24; s >= 0; s -= 8) bytes += char(value >> s);
        else
            for (int s = 0; s <= 24; s += 8) bytes += char(value >> s);
    }
    // An IFD entry is 12 bytes: tag, type, count and a 4-byte value. A single SHORT (type 3) sits
    // in the first two value bytes, so in big-endian order orientation 6 is 00 06 00 00; u32()
    // would write 00 00 00 06, which reads back as 0.
    void entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }

    QByteArray bytes;

private:
    bool mBig;
};

}  // namespace

QByteArray exifPayload(const JpegFixture& fixture) {
    TiffWriter tiff(fixture.bigEndian);
    tiff.bytes += fixture.bigEndian ? "MM" : "II";
    tiff.u16(42);
    tiff.u32(8);
    bool date = fixture.exifDate.has_value();
    uint16_t entries = uint16_t((fixture.orientation != 1) + date);
    // Offset of the Exif IFD from the TIFF header: 8 header bytes, a 2-byte count, 12 per entry
    // and the 4-byte link to a next IFD. That is 38 with orientation and date, 26 with the date
    // alone.
    uint32_t exifIfd = 8 + 2 + entries * 12 + 4;
    tiff.u16(entries);
    if (fixture.orientation != 1) tiff.entry(0x0112, 3, 1, uint32_t(fixture.orientation));
    if (date) tiff.entry(0x8769, 4, 1, exifIfd);
    tiff.u32(0);
    if (date) {
        // The date follows the Exif IFD's single entry: 38 + 18 = 56 when the orientation is there
        // too. The entry's count of 20 means 19 characters and the NUL added below, so exifDate
        // has to be 19 long.
        uint32_t dateAt = exifIfd + 2 + 12 + 4;
        tiff.u16(1);
        tiff.entry(0x9003, 2, 20, dateAt);
        tiff.u32(0);
        tiff.bytes += QByteArray::fromStdString(*fixture.exifDate);
        tiff.bytes += '\0';
    }
    return QByteArray("Exif\0\0", 6) + tiff.bytes;
}

QByteArray jpegBytes(const JpegFixture& fixture) {
    std::vector<unsigned char> bgra(size_t(fixture.width) * size_t(fixture.height) * 4);
    for (int y = 0; y < fixture.height; ++y) {
        for (int x = 0; x < fixture.width; ++x) {
            double fade = 1.0 - double(x) / fixture.width;
            unsigned char* p = &bgra[(size_t(y) * size_t(fixture.width) + size_t(x)) * 4];
            p[0] = static_cast<unsigned char>(fixture.color.blue() * fade);
            p[1] = static_cast<unsigned char>(fixture.color.green() * fade);
            p[2] = static_cast<unsigned char>(fixture.color.red() * fade);
            p[3] = 255;
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, bgra.data(), fixture.width, 0, fixture.height, TJPF_BGRA, &jpeg, &size, TJSAMP_444, 95, 0);
    QByteArray bytes(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(handle);
    if (fixture.exifDate || fixture.orientation != 1) {
        QByteArray payload = exifPayload(fixture);
        QByteArray segment("\xFF\xE1", 2);
        int length = int(payload.size()) + 2;
        segment += char(length >> 8);
        segment += char(length & 0xFF);
        segment += payload;
        bytes.insert(2, segment);
    }
    constexpr int kPaddingLength = 60 * 1024;
    for (int i = 0; i < fixture.segmentsBefore; ++i) {
        QByteArray padding("\xFF\xE2", 2);
        padding += char(kPaddingLength >> 8);
        padding += char(kPaddingLength & 0xFF);
        padding += QByteArray(kPaddingLength - 2, 'p');
        bytes.insert(2, padding);
    }
    return bytes;
}

void useEnglish() {
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

Photo photoAt(const QString& path) {
    Photo photo;
    photo.id = QFileInfo(path).fileName();
    photo.path = path;
    photo.modified = QFileInfo(path).lastModified().toSecsSinceEpoch();
    photo.size = QFileInfo(path).size();
    return photo;
}

void GridWindowTest::SetUp() {
    ASSERT_FALSE(renderContextError().contains("Xvfb")) << renderContextError().toStdString();
    useEnglish();
    QSettings().remove("grid");
}

void GridWindowTest::TearDown() { QSettings().remove("grid"); }

std::unique_ptr<NavigationController> GridWindowTest::open(const QString& root, QSize size) {
    std::unique_ptr<NavigationController> window;
    EXPECT_TRUE(openLibraryWindow(window, root, size));
    EXPECT_TRUE(activate(window.get()));
    EXPECT_TRUE(waitFor([&] { return window->library().isLoaded(); }));
    QTest::qWait(50);
    return window;
}

void setModificationTime(const QString& path, qint64 seconds) {
    timeval times[2] = {{seconds, 0}, {seconds, 0}};
    utimes(QFile::encodeName(path).constData(), times);
}

bool openLibraryWindow(std::unique_ptr<NavigationController>& window, const QString& root, QSize size) {
    window = std::make_unique<NavigationController>(root, TESSEL_BINARY);
    window->resize(size);
    window->show();
    window->start();
    return QTest::qWaitForWindowExposed(window.get());
}

bool activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

LibraryFolder::LibraryFolder() = default;

QString LibraryFolder::addBytes(const QString& relative, const QByteArray& bytes, qint64 mtime) {
    QString target = path(relative);
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // Closed before the time is set, as a buffered write flushed later would move the modification
    // time again.
    file.close();
    if (mtime) setModificationTime(target, mtime);
    return target;
}

QByteArray LibraryFolder::addBytesNamed(const QByteArray& relative, const QByteArray& bytes) {
    QByteArray target = QFile::encodeName(root()) + '/' + relative;
    if (FILE* file = std::fopen(target.constData(), "wb")) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
        std::fclose(file);
    }
    return target;
}

QString LibraryFolder::addJpeg(const QString& relative, const JpegFixture& fixture) {
    return addBytes(relative, jpegBytes(fixture), fixture.mtime);
}

QString LibraryFolder::addPng(const QString& relative, int width, int height, qint64 mtime,
                              std::optional<std::string> exifDate) {
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(30, 160, 90));
    std::vector<uchar> encoded;
    cv::imencode(".png", image, encoded);
    QByteArray png(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size()));
    if (exifDate) {
        // The eXIf chunk right after IHDR (8 bytes of signature, 25 of IHDR).
        QByteArray tiff = exifPayload({.exifDate = exifDate}).mid(6);
        QByteArray chunk;
        // The length counts the TIFF data alone, while the CRC covers the chunk type as well. The
        // six bytes cut off above are the JPEG-only prefix.
        for (int shift = 24; shift >= 0; shift -= 8) chunk += char(tiff.size() >> shift);
        QByteArray body = "eXIf" + tiff;
        chunk += body;
        quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
        for (int shift = 24; shift >= 0; shift -= 8) chunk += char(crc >> shift);
        png.insert(33, chunk);
    }
    return addBytes(relative, png, mtime);
}

PrivateXdgFolders::PrivateXdgFolders()
    : mOldCache(qgetenv("XDG_CACHE_HOME")), mOldData(qgetenv("XDG_DATA_HOME")), mOldConfig(qgetenv("XDG_CONFIG_HOME")),
      mOldState(qgetenv("XDG_STATE_HOME")) {
    qputenv("XDG_CACHE_HOME", QFile::encodeName(mCache.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(mData.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(mConfig.path()));
    // The editor keeps its crash-recovery recipe in the state folder: never the user's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(mState.path()));
}

PrivateXdgFolders::~PrivateXdgFolders() {
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_CACHE_HOME", mOldCache);
    restore("XDG_DATA_HOME", mOldData);
    restore("XDG_CONFIG_HOME", mOldConfig);
    restore("XDG_STATE_HOME", mOldState);
}

}  // namespace test
