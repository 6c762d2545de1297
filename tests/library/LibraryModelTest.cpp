// The folder-backed library without windows: EXIF capture dates, access states, listing order,
// albums, and the change batches of files appearing, vanishing and changing.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "app/base/Translations.h"
#include "app/library/JpegExif.h"
#include "app/library/LibraryAccess.h"
#include "app/library/LibraryChange.h"
#include "app/library/PhotoFormats.h"
#include "app/library/PhotoLibrary.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

QStringList ids(const std::vector<Photo>& photos) {
    QStringList list;
    for (const Photo& photo : photos) list << photo.id;
    return list;
}

// Starts a scan and waits until the library reports itself loaded. Callers assert the result,
// because the lists compared afterwards mean nothing before that.
bool loadLibrary(PhotoLibrary& library) {
    library.refresh();
    return test::waitFor([&] { return library.isLoaded(); });
}

// Each fixture is read twice, from bytes in memory and from a device, and both readers have to
// agree. A missing orientation reads as 1, a missing date as no value.
TEST(JpegExif, ReadsTheCaptureDateAndOrientationOrNothing) {
    struct Case {
        const char* what;
        test::JpegFixture fixture;
        std::optional<std::string> date;
        int orientation;
    } cases[] = {
        {"little endian", {.exifDate = "2021:03:04 05:06:07", .orientation = 6}, "2021:03:04 05:06:07", 6},
        {"big endian",
         {.exifDate = "1999:12:31 23:59:59", .orientation = 3, .bigEndian = true},
         "1999:12:31 23:59:59",
         3},
        {"orientation only", {.orientation = 8}, std::nullopt, 8},
        {"no EXIF", {}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        QByteArray bytes = test::jpegBytes(c.fixture);
        JpegExif exif = readJpegExif(bytes);
        EXPECT_EQ(exif.dateTimeOriginal, c.date) << c.what;
        EXPECT_EQ(exif.orientation, c.orientation) << c.what;
        // Read from the file segment by segment, with another segment before the EXIF one.
        bytes.insert(2, QByteArray("\xFF\xE0\x00\x06JFIF", 8));
        // The segment just inserted is a 2-byte marker and a length of 6, which covers itself and
        // the four letters. The reader has to step over these 8 bytes to find the EXIF segment.
        // The buffer reads the array in place, so it comes after the insertion.
        QBuffer file(&bytes);
        file.open(QIODevice::ReadOnly);
        JpegExif fromFile = readJpegExif(file);
        EXPECT_EQ(fromFile.dateTimeOriginal, c.date) << c.what;
        EXPECT_EQ(fromFile.orientation, c.orientation) << c.what;
    }
}

TEST(JpegExif, MalformedBlocksGiveNoFields) {
    // With both fields present the TIFF offsets patched below are fixed: the first IFD's offset is
    // at 4, the Exif IFD pointer's value at 10 + 12 + 8 = 30, and the date's offset at 38 + 2 + 8
    // = 48. A change to the layout in exifPayload() moves them.
    QByteArray good = test::jpegBytes({.exifDate = "2021:03:04 05:06:07", .orientation = 6});
    int tiff = int(good.indexOf("Exif")) + 6;
    // The patched offsets are little-endian 0x7FFFFFF0, so near the signed 32-bit limit that
    // adding the date's 20 bytes would overflow it. A segment length of 0 is below the minimum of
    // 2, as the length counts itself.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"cut inside the EXIF block", good.left(tiff + 30)},
        {"IFD offset far outside", QByteArray(good).replace(tiff + 4, 4, QByteArray("\xF0\xFF\xFF\x7F", 4))},
        {"date beyond the block", QByteArray(good).replace(tiff + 48, 4, QByteArray("\xF0\xFF\xFF\x7F", 4))},
        {"Exif IFD beyond the block", QByteArray(good).replace(tiff + 30, 4, QByteArray("\xF0\xFF\xFF\x7F", 4))},
        {"not a TIFF header", QByteArray(good).replace(tiff, 2, "XX")},
        {"segment length 0", QByteArray(good).replace(4, 2, QByteArray("\0\0", 2))},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        JpegExif exif = readJpegExif(c.bytes);
        EXPECT_FALSE(exif.dateTimeOriginal) << c.what;
        // Only the range is checked: damage to the date alone can leave orientation 6 readable,
        // while other cases fall back to a default.
        EXPECT_GE(exif.orientation, 1) << c.what;
        EXPECT_LE(exif.orientation, 8) << c.what;
    }
}

TEST(PhotoFormats, OpensJpegPngAndHeicByContentOnly) {
    // HEIC and AVIF share the ftyp box and differ only in the brand behind it, so the box alone
    // must not be enough to accept a file. The explicit sizes keep the zero bytes, at which a
    // plain string would end.
    struct Case {
        QByteArray head;
        QString extension;
    } cases[] = {
        {test::jpegBytes({}).left(kFormatHeadBytes), "jpeg"},
        {QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "png"},
        {QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0",
                    16),
         "heic"},
        {QByteArray("\0\0\0\x18"
                    "ftypavif\0\0\0\0",
                    16),
         ""},
        {"GIF89a\x01\0\x01\0", ""},
        {"II*\0\x08\0\0\0", ""},  // TIFF, and the RAW formats built on it
        {"garbage", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(editableExtension(c.head), c.extension) << c.head.toHex().toStdString();
    // Listing goes by name, whatever the case of the extension, and is wider than editing: a raw
    // file is listed although TIFF content gives no editable extension. A bare ".jpg" has nothing
    // before its extension and is left out.
    EXPECT_TRUE(isListedPhotoName("a.JPG"));
    EXPECT_TRUE(isListedPhotoName("raw.cr2"));
    EXPECT_FALSE(isListedPhotoName("notes.txt"));
    EXPECT_FALSE(isListedPhotoName(".jpg"));
}

TEST(LibraryAccess, FollowsThePermissionBitsOfTheRoot) {
    test::LibraryFolder folder;
    QString root = folder.root();
    // 0555 can be read but not written, hence limited. 0311 grants writing and searching but no
    // reading, so the photos cannot be listed and write permission does not help.
    struct Case {
        mode_t mode;
        LibraryAccess access;
    } cases[] = {{0755, LibraryAccess::full},
                 {0555, LibraryAccess::limited},
                 {0311, LibraryAccess::refused},
                 {0000, LibraryAccess::refused}};
    for (const Case& c : cases) {
        chmod(QFile::encodeName(root).constData(), c.mode);
        EXPECT_EQ(libraryAccess(root), c.access) << std::oct << c.mode;
    }
    // Full permissions come back first, so the next check sees a missing folder and not a closed
    // one, and the temporary folder can be removed.
    chmod(QFile::encodeName(root).constData(), 0755);
    EXPECT_EQ(libraryAccess(root + "/missing"), LibraryAccess::refused);
}

TEST(PhotoLibrary, ListsOldestFirstByCaptureTimeElseFileTime) {
    test::LibraryFolder folder;
    // File times say c, b, a; the EXIF dates of a and b put them first, in their own order.
    folder.addJpeg("c.jpg", {.mtime = 1'600'000'000});
    folder.addJpeg("b.jpg", {.exifDate = "2015:01:01 00:00:00", .mtime = 1'600'000'100});
    folder.addJpeg("a.jpg", {.exifDate = "2014:01:01 00:00:00", .mtime = 1'600'000'200});
    // Without a capture date the file time counts: 1'500'000'000 is in 2017, after the EXIF dates
    // of 2014 and 2015 and before c.jpg in 2020.
    folder.addPng("d.png", 8, 8, 1'500'000'000);
    // An all-zero date is no usable capture time, so this photo sorts by its file time and comes
    // last.
    folder.addJpeg("zero.jpg", {.exifDate = "0000:00:00 00:00:00", .mtime = 1'700'000'000});
    folder.addBytes("notes.txt", "text");
    folder.addJpeg(".hidden.jpg");
    folder.addJpeg(".thumbs/x.jpg");
    PhotoLibrary library(folder.root());
    ASSERT_TRUE(loadLibrary(library));
    EXPECT_EQ(ids(library.photos()), (QStringList{"a.jpg", "b.jpg", "d.png", "c.jpg", "zero.jpg"}));
}

TEST(PhotoLibrary, OtherFormatsHaveTheirDatesReadByTheHelper) {
    test::LibraryFolder folder;
    // The file time is in 2014 and would put this photo first in both cases; its place shows that
    // a JPEG's date is read with or without the helper.
    folder.addJpeg("late.jpg", {.exifDate = "2019:01:01 00:00:00", .mtime = 1'400'000'000});
    folder.addPng("early.png", 8, 8, 1'600'000'000, "2018:01:01 00:00:00");
    folder.addPng("plain.png", 8, 8, 1'500'000'000);
    // With the helper the order is 2017 (file time), 2018 and 2019. Without it early.png falls
    // back to its file time in 2020 and moves behind late.jpg.
    struct Case {
        const char* what;
        QString helper;
        QStringList order;
    } cases[] = {
        {"with the helper", TESSEL_BINARY, {"plain.png", "early.png", "late.jpg"}},
        {"without: file times", "", {"plain.png", "late.jpg", "early.png"}},
    };
    for (const Case& c : cases) {
        PhotoLibrary library(folder.root(), c.helper);
        ASSERT_TRUE(loadLibrary(library)) << c.what;
        EXPECT_EQ(ids(library.photos()), c.order) << c.what;
    }
}

TEST(PhotoLibrary, AlbumsAreTopLevelFoldersWithPhotosAllPhotosFirst) {
    test::useEnglish();
    test::LibraryFolder folder;
    folder.addJpeg("root.jpg", {.mtime = 1'600'000'000});
    folder.addJpeg("apple/1.jpg", {.mtime = 1'600'000'001});
    folder.addJpeg("Zebra/1.jpg", {.mtime = 1'600'000'002});
    folder.addJpeg("Apple/1.jpg", {.mtime = 1'600'000'003});
    folder.addJpeg("Apple/Nested/Deeper/2.jpg", {.mtime = 1'600'000'004});
    folder.addBytes("Empty/readme.txt", "no photos");
    PhotoLibrary library(folder.root());
    ASSERT_TRUE(loadLibrary(library));
    std::vector<Album> albums = library.albums();
    // Fatal on a mismatch, since the loop below indexes expected by the position in albums.
    ASSERT_EQ(albums.size(), 4u);
    // The empty id is the row for all photos: 2 + 1 + 1 from the albums and root.jpg, which
    // belongs to none. Nested photos count for their top-level folder. Names sort by character
    // code, so "Zebra" comes before "apple", and folders differing only in case stay apart.
    struct Row {
        QString id;
        int count;
    } expected[] = {{"", 5}, {"Apple", 2}, {"Zebra", 1}, {"apple", 1}};
    for (size_t i = 0; i < albums.size(); ++i) {
        EXPECT_EQ(albums[i].id, expected[i].id) << i;
        EXPECT_EQ(albums[i].count, expected[i].count) << i;
    }
    // The new selection applies at once, without another load. Ids stay relative to the library
    // root, and the save folder does not follow the selected album.
    library.setCollection("Apple");
    EXPECT_EQ(ids(library.photos()), (QStringList{"Apple/1.jpg", "Apple/Nested/Deeper/2.jpg"}));
    EXPECT_EQ(library.saveFolder(), QDir(folder.root()).absolutePath() + "/Tessel");
}

TEST(LibraryChange, DiffsTwoOrderedListings) {
    auto photo = [](const char* id, qint64 time, qint64 size = 1) {
        Photo p;
        p.id = id;
        p.captureTime = time;
        p.size = size;
        return p;
    };
    // Removed indexes refer to the old listing and inserted ones to the new, so "all replaced" has
    // 0 in both. A photo whose capture time moved is a removal and an insertion, even under the
    // same id; a new size at the same time is a change in place.
    struct Case {
        const char* what;
        std::vector<Photo> before, after;
        QList<int> removed, inserted, changed;
    } cases[] = {
        {"nothing", {photo("a", 1)}, {photo("a", 1)}, {}, {}, {}},
        {"newest added", {photo("a", 1)}, {photo("a", 1), photo("b", 2)}, {}, {1}, {}},
        {"oldest removed", {photo("a", 1), photo("b", 2)}, {photo("b", 2)}, {0}, {}, {}},
        {"content changed", {photo("a", 1), photo("b", 2)}, {photo("a", 1), photo("b", 2, 9)}, {}, {}, {1}},
        {"capture time moved", {photo("a", 1), photo("b", 2)}, {photo("b", 2), photo("a", 3)}, {0}, {1}, {}},
        {"all replaced", {photo("a", 1)}, {photo("b", 1)}, {0}, {0}, {}},
        {"from empty", {}, {photo("a", 1), photo("b", 2)}, {}, {0, 1}, {}},
    };
    for (const Case& c : cases) {
        LibraryChange change = diffPhotos(c.before, c.after);
        EXPECT_EQ(change.removed, c.removed) << c.what;
        EXPECT_EQ(change.inserted, c.inserted) << c.what;
        EXPECT_EQ(change.changed, c.changed) << c.what;
    }
}

TEST(PhotoLibrary, DeliversFileChangesAsBatches) {
    test::LibraryFolder folder;
    folder.addJpeg("old.jpg", {.mtime = 1'600'000'000});
    folder.addJpeg("Album/mid.jpg", {.mtime = 1'600'000'100});
    PhotoLibrary library(folder.root());
    ASSERT_TRUE(loadLibrary(library));
    // Attached after loading, so the first listing is not counted. Each takeFirst() below empties
    // the spy again, which lets the next wait expect a count of 1.
    QSignalSpy changes(&library, &PhotoLibrary::changed);

    folder.addJpeg("new.jpg", {.mtime = 1'700'000'000});
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 1; }));
    LibraryChange added = changes.takeFirst().at(0).value<LibraryChange>();
    // The newest photo goes behind old.jpg and Album/mid.jpg, at index 2.
    EXPECT_EQ(added.inserted, QList<int>{2});
    EXPECT_TRUE(added.removed.isEmpty());

    // A photo in a nested album folder, watched as well.
    folder.addJpeg("Album/Sub/deep.jpg", {.mtime = 1'650'000'000});
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 1; }));
    // Its time lies between mid.jpg and new.jpg, so it takes index 2 and new.jpg moves to 3
    // without being reported.
    EXPECT_EQ(changes.takeFirst().at(0).value<LibraryChange>().inserted, QList<int>{2});

    QFile::remove(folder.path("old.jpg"));
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 1; }));
    EXPECT_EQ(changes.takeFirst().at(0).value<LibraryChange>().removed, QList<int>{0});

    // Rewritten with the same time but a wider picture. The capture time is unchanged, so the
    // photo keeps its place, now index 2 after the removal of old.jpg, and is reported as changed.
    folder.addJpeg("new.jpg", {.width = 80, .mtime = 1'700'000'000});
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 1; }));
    EXPECT_EQ(changes.takeFirst().at(0).value<LibraryChange>().changed, QList<int>{2});
    EXPECT_EQ(ids(library.photos()), (QStringList{"Album/mid.jpg", "Album/Sub/deep.jpg", "new.jpg"}));
}

}  // namespace
