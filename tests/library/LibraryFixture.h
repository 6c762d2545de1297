#pragma once

// Library folders made by the tests: JPEGs with and without an EXIF capture date (and an EXIF
// orientation), PNGs, broken files, with chosen modification times.
//
//   test::LibraryFolder library;
//   library.addJpeg("Trips/Paris/a.jpg", {.exifDate = "2020:05:01 10:00:00"});
//   PhotoLibrary photos(library.root());

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QColor>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include "app/library/Photo.h"

class NavigationController;
class QWidget;

namespace test {

struct JpegFixture {
    std::optional<std::string> exifDate;  // DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"
    int orientation = 1;                  // written only when not 1
    int width = 64;
    int height = 48;
    QColor color = QColor(200, 120, 40);
    qint64 mtime = 0;        // seconds since the epoch; 0 leaves the file's own
    bool bigEndian = false;  // the TIFF byte order of the EXIF block
    int segmentsBefore = 0;  // APP2 segments of 60 KiB each ahead of the EXIF segment
};

// The EXIF APP1 payload ("Exif\0\0" and a TIFF structure) with the fixture's fields.
QByteArray exifPayload(const JpegFixture& fixture);
// A JPEG file's bytes: a left-to-right ramp from the fixture's colour to black, so that
// orientation errors show, with the EXIF segment when the fixture asks for a field.
QByteArray jpegBytes(const JpegFixture& fixture);

// The English texts for the interface (the tests name controls by them).
void useEnglish();
// The same for a fixture whose widgets are members: declared before them, it comes first.
struct EnglishTexts {
    EnglishTexts() { useEnglish(); }
};

void setModificationTime(const QString& path, qint64 seconds);

// The library's record of an existing file: its name as id, its time and size, as a listing gives them.
Photo photoAt(const QString& path);

// The application's window on root in window, at that size, shown and started; false when it
// is never exposed.
bool openLibraryWindow(std::unique_ptr<NavigationController>& window, const QString& root, QSize size);
// A grid test's ground: English texts, no grid settings from another test (before and after), and
// open(): the application's window on root, shown, active and loaded.
class GridWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<NavigationController> open(const QString& root, QSize size = {800, 600});
};

// Makes window the active one, where the keys go, as the user's click would; false when it
// never becomes active.
bool activate(QWidget* window);

class LibraryFolder {
public:
    LibraryFolder();

    QString root() const { return mDir.path(); }
    QString path(const QString& relative) const { return mDir.filePath(relative); }

    QString addJpeg(const QString& relative, const JpegFixture& fixture = {});
    // exifDate: a DateTimeOriginal in an eXIf chunk.
    QString addPng(const QString& relative, int width, int height, qint64 mtime = 0,
                   std::optional<std::string> exifDate = std::nullopt);
    QString addBytes(const QString& relative, const QByteArray& bytes, qint64 mtime = 0);
    // The same under a name of raw bytes (one that need not be UTF-8), in an existing folder;
    // the absolute path's bytes.
    QByteArray addBytesNamed(const QByteArray& relative, const QByteArray& bytes);

private:
    QTemporaryDir mDir;
};

// Points XDG_CACHE_HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at folders of their own for one test.
class PrivateXdgFolders {
public:
    PrivateXdgFolders();
    ~PrivateXdgFolders();

    QString cache() const { return mCache.path(); }
    QString data() const { return mData.path(); }

private:
    QTemporaryDir mCache;
    QTemporaryDir mData;
    QTemporaryDir mConfig;
    QTemporaryDir mState;
    QByteArray mOldCache;
    QByteArray mOldData;
    QByteArray mOldConfig;
    QByteArray mOldState;
};

}  // namespace test
