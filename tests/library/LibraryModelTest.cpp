// The folder-backed library without windows: EXIF capture dates, access states, listing order,
// albums, the change batches of files appearing, vanishing, changing in place and the root going
// and coming back, FIFOs and devices among the photos, names that are not UTF-8, and save folders.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "app/base/Bg.h"
#include "app/base/Translations.h"
#include "app/library/FileNames.h"
#include "app/library/ImageSaver.h"
#include "app/library/LibraryAccess.h"
#include "app/library/LibraryChange.h"
#include "app/library/LibraryScan.h"
#include "app/library/PhotoFormats.h"
#include "app/library/PhotoLibrary.h"
#include "base/ZrRegularFile.h"
#include "engine/api/Engine.h"
#include "engine/io/ZrExifFields.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/DngWriter.h"

namespace {

QStringList ids(const std::vector<Photo>& photos) {
    QStringList list;
    for (const Photo& photo : photos) list << photo.id;
    return list;
}

ZrExifFields fieldsOf(const QByteArray& bytes) {
    return zrJpegExifFields(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// The head of a camera's DNG: its first directory, behind a small preview, holds the raw tags.
QByteArray rawHead() {
    test::DngScene scene;
    scene.camera = test::patchScene(2, 2, 16, {{0.2, 0.3, 0.4}});
    scene.preview = true;
    const std::vector<uint8_t> dng = test::dngBytes(scene);
    return QByteArray(reinterpret_cast<const char*>(dng.data()), qsizetype(dng.size())).left(kFormatHeadBytes);
}

// Starts a scan and waits until the library reports itself loaded. Callers assert the result,
// because the lists compared afterwards mean nothing before that.
bool loadLibrary(PhotoLibrary& library) {
    library.refresh();
    return test::waitFor([&] { return library.isLoaded(); });
}

TEST(ExifFields, ReadsTheCaptureDateAndOrientationOrNothing) {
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
        // A colour profile and XMP in front can push the EXIF segment far into the file.
        {"behind 180 KiB of other segments",
         {.exifDate = "2022:02:02 02:02:02", .orientation = 5, .segmentsBefore = 3},
         "2022:02:02 02:02:02",
         5},
    };
    test::LibraryFolder folder;
    for (const Case& c : cases) {
        QByteArray bytes = test::jpegBytes(c.fixture);
        ZrExifFields exif = fieldsOf(bytes);
        EXPECT_EQ(exif.dateTimeOriginal, c.date) << c.what;
        EXPECT_EQ(exif.orientation, c.orientation) << c.what;
        // Read from the file segment by segment, with another segment before the EXIF one.
        bytes.insert(2, QByteArray("\xFF\xE0\x00\x06JFIF", 8));
        zr::RegularFile file;
        ASSERT_TRUE(file.open(QFile::encodeName(folder.addBytes("photo.jpg", bytes)).constData()));
        ZrExifFields fromFile;
        ASSERT_TRUE(zrReadJpegExifFields(file.fd(), fromFile)) << c.what;
        EXPECT_EQ(fromFile.dateTimeOriginal, c.date) << c.what;
        EXPECT_EQ(fromFile.orientation, c.orientation) << c.what;
    }
    zr::RegularFile png;
    ASSERT_TRUE(png.open(QFile::encodeName(folder.addPng("a.png", 4, 4)).constData()));
    ZrExifFields none;
    EXPECT_FALSE(zrReadJpegExifFields(png.fd(), none));
}

TEST(ExifFields, MalformedBlocksGiveNoFields) {
    QByteArray good = test::jpegBytes({.exifDate = "2021:03:04 05:06:07", .orientation = 6});
    int tiff = int(good.indexOf("Exif")) + 6;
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
        ZrExifFields exif = fieldsOf(c.bytes);
        EXPECT_FALSE(exif.dateTimeOriginal) << c.what;
        EXPECT_GE(exif.orientation, 1) << c.what;
        EXPECT_LE(exif.orientation, 8) << c.what;
    }
}

TEST(PhotoFormats, OpensJpegPngAndHeicByContentOnly) {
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
         "heic"},  // the HEIF family's row reads AVIF too; its save writes HEIC
        {"GIF89a\x01\0\x01\0", ""},
        {"II*\0\x08\0\0\0", ""},  // a TIFF whose first directory is not in the head
        // A camera raw file opens, and its edit is saved as a JPEG.
        {rawHead(), "jpeg"},
        {"garbage", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(editableExtension(c.head), c.extension) << c.head.toHex().toStdString();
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
    test::PrivateXdgFolders xdg;  // the library's index goes to a cache of the test's own
    test::LibraryFolder folder;
    // File times say c, b, a; the EXIF dates of a and b put them first, in their own order.
    folder.addJpeg("c.jpg", {.mtime = 1'600'000'000});
    folder.addJpeg("b.jpg", {.exifDate = "2015:01:01 00:00:00", .mtime = 1'600'000'100});
    folder.addJpeg("a.jpg", {.exifDate = "2014:01:01 00:00:00", .mtime = 1'600'000'200});
    folder.addPng("d.png", 8, 8, 1'500'000'000);
    folder.addJpeg("zero.jpg", {.exifDate = "0000:00:00 00:00:00", .mtime = 1'700'000'000});
    folder.addBytes("notes.txt", "text");
    folder.addJpeg(".hidden.jpg");
    folder.addJpeg(".thumbs/x.jpg");
    PhotoLibrary library(folder.root());
    ASSERT_TRUE(loadLibrary(library));
    EXPECT_EQ(ids(library.photos()), (QStringList{"a.jpg", "b.jpg", "d.png", "c.jpg", "zero.jpg"}));
}

TEST(PhotoLibrary, OtherFormatsHaveTheirDatesReadByTheHelper) {
    test::PrivateXdgFolders xdg;  // the library's index goes to a cache of the test's own
    test::LibraryFolder folder;
    folder.addJpeg("late.jpg", {.exifDate = "2019:01:01 00:00:00", .mtime = 1'400'000'000});
    folder.addPng("early.png", 8, 8, 1'600'000'000, "2018:01:01 00:00:00");
    folder.addPng("plain.png", 8, 8, 1'500'000'000);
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
    test::PrivateXdgFolders xdg;  // the library's index goes to a cache of the test's own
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
    ASSERT_EQ(albums.size(), 4u);
    struct Row {
        QString id;
        int count;
    } expected[] = {{"", 5}, {"Apple", 2}, {"Zebra", 1}, {"apple", 1}};
    for (size_t i = 0; i < albums.size(); ++i) {
        EXPECT_EQ(albums[i].id, expected[i].id) << i;
        EXPECT_EQ(albums[i].count, expected[i].count) << i;
    }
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
    test::PrivateXdgFolders xdg;  // the library's index goes to a cache of the test's own
    test::LibraryFolder folder;
    folder.addJpeg("old.jpg", {.mtime = 1'600'000'000});
    folder.addJpeg("Album/mid.jpg", {.mtime = 1'600'000'100});
    PhotoLibrary library(folder.root());
    ASSERT_TRUE(loadLibrary(library));
    QSignalSpy changes(&library, &PhotoLibrary::changed);

    folder.addJpeg("new.jpg", {.mtime = 1'700'000'000});
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 1; }));
    LibraryChange added = changes.takeFirst().at(0).value<LibraryChange>();
    EXPECT_EQ(added.inserted, QList<int>{2});
    EXPECT_TRUE(added.removed.isEmpty());

    // A photo in a nested album folder, watched as well.
    folder.addJpeg("Album/Sub/deep.jpg", {.mtime = 1'650'000'000});
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 1; }));
    EXPECT_EQ(changes.takeFirst().at(0).value<LibraryChange>().inserted, QList<int>{2});

    QFile::remove(folder.path("old.jpg"));
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 1; }));
    EXPECT_EQ(changes.takeFirst().at(0).value<LibraryChange>().removed, QList<int>{0});

    folder.addJpeg("new.jpg", {.width = 80, .mtime = 1'700'000'000});
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 1; }));
    EXPECT_EQ(changes.takeFirst().at(0).value<LibraryChange>().changed, QList<int>{2});
    EXPECT_EQ(ids(library.photos()), (QStringList{"Album/mid.jpg", "Album/Sub/deep.jpg", "new.jpg"}));
}

TEST(FileNames, EveryNameReadsBackToItsOwnBytes) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool utf8;  // then read as QFile::decodeName reads it
    } cases[] = {
        {"ASCII", "Trips/a b.jpg", true},
        {"UTF-8", "Fr\xC3\xBChling/\xF0\x9F\x98\x80.jpg", true},
        {"a newline", "two\nlines.jpg", true},
        {"Latin-1", "caf\xE9.jpg", false},
        {"a lone continuation byte", "a\x80z", false},
        {"an overlong slash", "a\xC0\xAFz", false},
        {"an encoded surrogate", "a\xED\xB2\x80z", false},
        {"a sequence cut at the end", "a\xE2\x82", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const Case& c : cases) {
        QString name = decodeFileName(c.bytes);
        EXPECT_EQ(encodeFileName(name), c.bytes) << c.what;
        if (c.utf8) EXPECT_EQ(name, QFile::decodeName(c.bytes)) << c.what;
        EXPECT_EQ(displayFileName(name).contains(QChar::ReplacementCharacter), !c.utf8) << c.what;
    }
}

TEST(LibraryScan, LeavesFifosAndDevicesOutWithoutOpeningThem) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    folder.addJpeg("a.jpg", {.exifDate = "2015:01:01 00:00:00", .mtime = 1'600'000'000});
    folder.addPng("Album/b.png", 8, 8, 1'600'000'100);
    QList<QByteArray> fifos = {QFile::encodeName(folder.path("pipe.jpg")),
                               QFile::encodeName(folder.path("Album/pipe.png"))};
    for (const QByteArray& fifo : fifos) ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    ASSERT_EQ(symlink(fifos[0].constData(), QFile::encodeName(folder.path("link to pipe.jpg")).constData()), 0);
    ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(folder.path("zero.jpg")).constData()), 0);
    ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(folder.path("zero.png")).constData()), 0);
    ASSERT_EQ(symlink(QFile::encodeName(folder.path("a.jpg")).constData(),
                      QFile::encodeName(folder.path("link to a.jpg")).constData()),
              0);

    auto scan = std::async(std::launch::async, [&] { return scanLibrary(folder.root(), {}, TESSEL_BINARY); });
    bool finished = scan.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A scan stuck on a FIFO is let go by a writer that comes and leaves, so the test ends.
    while (scan.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        for (const QByteArray& fifo : fifos)
            if (int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); writer >= 0) ::close(writer);
    }
    ASSERT_TRUE(finished) << "the scan blocked on a FIFO";
    EXPECT_EQ(ids(scan.get().photos), (QStringList{"a.jpg", "link to a.jpg", "Album/b.png"}));

    // The library on the same folder loads and goes away, so the process ends.
    auto library = std::make_unique<PhotoLibrary>(folder.root(), TESSEL_BINARY);
    ASSERT_TRUE(loadLibrary(*library));
    EXPECT_EQ(library->photos().size(), 3u);
    library.reset();
}

TEST(PhotoLibrary, ListsNamesThatAreNotUtf8OrHoldANewlineWithTheirDates) {
    test::PrivateXdgFolders xdg;  // the library's index goes to a cache of the test's own
    test::LibraryFolder folder;
    QByteArray latin1 = "caf\xE9.jpg";
    folder.addBytesNamed(latin1, test::jpegBytes({.exifDate = "2010:01:01 00:00:00"}));
    folder.addJpeg("line\nbreak.jpg", {.exifDate = "2010:06:01 00:00:00", .mtime = 1'600'000'000});
    // Dates the helper reads: a name with a newline must not shift the answers of later files.
    folder.addPng("two\nlines.png", 8, 8, 1'600'000'000, "2011:01:01 00:00:00");
    folder.addPng("later.png", 8, 8, 1'600'000'000, "2012:01:01 00:00:00");
    folder.addPng("undated.png", 8, 8, 1'400'000'000);
    PhotoLibrary library(folder.root(), TESSEL_BINARY);
    ASSERT_TRUE(loadLibrary(library));
    const std::vector<Photo>& photos = library.photos();
    ASSERT_EQ(photos.size(), 5u);
    EXPECT_EQ(encodeFileName(photos[0].id), latin1);
    EXPECT_EQ(photos[0].displayName(), QString("caf") + QChar::ReplacementCharacter + ".jpg");
    EXPECT_EQ(photos[0].nativePath(), QFile::encodeName(folder.root()) + '/' + latin1);
    EXPECT_TRUE(zr::RegularFile().open(photos[0].nativePath().constData())) << "the listed name opens the file";
    EXPECT_EQ(ids(photos).mid(1), (QStringList{"line\nbreak.jpg", "two\nlines.png", "later.png", "undated.png"}));

    // An album folder of such a name: its photos keep it, its title shows it readably.
    ASSERT_EQ(::mkdir((QFile::encodeName(folder.root()) + "/Sommer \xE4").constData(), 0755), 0);
    folder.addBytesNamed("Sommer \xE4/a.jpg", test::jpegBytes({}));
    ASSERT_TRUE(test::waitFor([&] { return library.albums().size() == 2; }));
    EXPECT_EQ(encodeFileName(library.albums()[1].id), "Sommer \xE4");
    EXPECT_EQ(library.albums()[1].title, QString("Sommer ") + QChar::ReplacementCharacter);
    library.setCollection(library.albums()[1].id);
    ASSERT_EQ(library.photos().size(), 1u);
    EXPECT_EQ(library.photos()[0].nativePath(), QFile::encodeName(folder.root()) + "/Sommer \xE4/a.jpg");
}

TEST(PhotoLibrary, NoticesAPhotoRewrittenInPlace) {
    test::PrivateXdgFolders xdg;  // the library's index goes to a cache of the test's own
    test::LibraryFolder folder;
    QString first = folder.addJpeg("a.jpg", {.exifDate = "2010:01:01 00:00:00", .mtime = 1'600'000'000});
    folder.addJpeg("b.jpg", {.mtime = 1'600'000'100});
    PhotoLibrary library(folder.root());
    ASSERT_TRUE(loadLibrary(library));
    QSignalSpy changes(&library, &PhotoLibrary::changed);

    // Written over through the open file, as a program saving in place does: the folder itself
    // does not change, so no watcher of folders hears of it.
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(test::jpegBytes({.exifDate = "2010:01:01 00:00:00", .width = 80, .color = QColor(20, 200, 20)}));
    file.resize(file.pos());
    file.close();
    ASSERT_TRUE(test::waitFor([&] { return changes.count() == 1; }, 8));
    EXPECT_EQ(changes.takeFirst().at(0).value<LibraryChange>().changed, QList<int>{0});
    EXPECT_NE(library.photos()[0].modified, 1'600'000'000);
}

TEST(LibraryAccess, ASaveMakesOnlyTheAlbumOfALibraryFolderThatExists) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString library = folder.path("Library");
    QString deleted = folder.path("Deleted");
    ASSERT_TRUE(QDir().mkpath(library + "/Tessel"));
    struct Case {
        const char* what;
        QString folder;
        bool made;
        QString notMade;  // a folder that must not be there afterwards
    } cases[] = {
        {"the album", library + "/Tessel", true, {}},
        {"a new album", library + "/New", true, {}},
        {"the album of a deleted library", deleted + "/Tessel", false, deleted},
        {"a folder deep below a deleted library", deleted + "/a/b", false, deleted},
        {"the export folder, with its parents", exportFolder(), true, {}},
    };
    for (const Case& c : cases) {
        QString reason;
        EXPECT_EQ(makeSaveFolder(c.folder, &reason), c.made) << c.what;
        EXPECT_EQ(QFileInfo(c.folder).isDir(), c.made) << c.what;
        EXPECT_EQ(reason.isEmpty(), c.made) << c.what << ": " << reason.toStdString();
        if (!c.notMade.isEmpty()) EXPECT_FALSE(QFileInfo::exists(c.notMade)) << c.what;
    }

    // The saver fails with the reason and makes nothing.
    Engine engine;
    ImageSaver saver(Bg::queue());
    std::optional<QString> error;
    saver.save(engine, deleted + "/Tessel", "Tessel.jpg",
               [&](bool ok, const QString&, const QString& reason) { error = ok ? QString() : reason; });
    ASSERT_TRUE(test::waitFor([&] { return error.has_value(); }));
    EXPECT_TRUE(error->contains("no longer exists")) << error->toStdString();
    EXPECT_FALSE(QFileInfo::exists(deleted));
}

TEST(PhotoLibrary, FollowsItsFolderAwayAndBack) {
    test::PrivateXdgFolders xdg;  // the library's index goes to a cache of the test's own
    test::LibraryFolder parent;
    QString root = parent.path("Pictures");
    parent.addJpeg("Pictures/a.jpg", {.mtime = 1'600'000'000});
    PhotoLibrary library(root);
    ASSERT_TRUE(loadLibrary(library));
    ASSERT_EQ(library.photos().size(), 1u);
    QSignalSpy availability(&library, &PhotoLibrary::availabilityChanged);

    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(test::waitFor([&] { return !library.isAvailable(); }, 8));
    EXPECT_TRUE(library.photos().empty());
    QString reason;
    EXPECT_FALSE(makeSaveFolder(library.saveFolder(), &reason));
    EXPECT_FALSE(QFileInfo::exists(root)) << "a save never makes the library folder again";

    // Back, with other photos (a disc mounted again, a folder restored).
    parent.addJpeg("Pictures/b.jpg", {.mtime = 1'600'000'100});
    parent.addJpeg("Pictures/Album/c.jpg", {.mtime = 1'600'000'200});
    ASSERT_TRUE(test::waitFor([&] { return library.photos().size() == 2; }, 8));
    EXPECT_TRUE(library.isAvailable());
    EXPECT_EQ(ids(library.photos()), (QStringList{"b.jpg", "Album/c.jpg"}));
    EXPECT_EQ(availability.count(), 2);
}

}  // namespace
