// The library index and its reconcile, without windows: the header fields read from a file's
// head, databases that are set aside and built again, the schema migration, an index written by
// a process killed mid-scan, a library of 20 000 photos indexed cold and started warm, and files
// moved and renamed outside the program reaching the library without their headers read again,
// and the watcher telling events the kernel dropped.

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "app/library/CaptureTime.h"
#include "app/library/FileNames.h"
#include "app/library/FolderWatcher.h"
#include "app/library/LibraryIndex.h"
#include "app/library/LibraryReconcile.h"
#include "app/library/PhotoHeader.h"
#include "app/library/PhotoLibrary.h"
#include "base/ZrRegularFile.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrImageIO.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QStringList ids(const std::vector<Photo>& photos) {
    QStringList list;
    for (const Photo& photo : photos) list << photo.id;
    return list;
}

bool loadLibrary(PhotoLibrary& library) {
    library.refresh();
    return test::waitFor([&] { return library.isLoaded(); }, 120);
}

bool reconciled(PhotoLibrary& library, double seconds = 120) {
    return test::waitFor([&] { return library.isLoaded() && !library.isReconciling(); }, seconds);
}

// "YYYY:MM:DD HH:MM:SS" for photo i of a generated library: days apart, in an order that is not
// the order of the names.
std::string dateOf(int i) {
    int day = (i * 7919) % 20000;  // a permutation of 0..19999 (7919 is prime to 20000)
    int year = 1990 + day / 360;
    int month = 1 + (day % 360) / 30;
    int dayOfMonth = 1 + day % 30 % 28;
    char text[20];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d 12:00:%02d", year, month, dayOfMonth, day % 60);
    return text;
}

// count tiny JPEGs in folders of 1000, each with its own EXIF date patched into one template.
void writeDatedJpegs(const test::LibraryFolder& folder, int count, int first = 0) {
    const std::string placeholder = "2000:01:01 00:00:00";
    QByteArray bytes = test::jpegBytes({.exifDate = placeholder, .width = 16, .height = 16});
    qsizetype at = bytes.indexOf(QByteArray::fromStdString(placeholder));
    ASSERT_GT(at, 0);
    for (int i = first; i < first + count; ++i) {
        QString dir = folder.path(QString("Roll%1").arg(i / 1000, 2, 10, QChar('0')));
        if (i % 1000 == 0 || i == first) QDir().mkpath(dir);
        std::string date = dateOf(i);
        bytes.replace(at, qsizetype(date.size()), date.data(), qsizetype(date.size()));
        QByteArray path = QFile::encodeName(dir + QString("/IMG_%1.jpg").arg(i, 5, 10, QChar('0')));
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
}

sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    return db;
}

qint64 rawInt(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

IndexedPhoto indexedPhoto(const QString& root, const QString& id, qint64 time) {
    IndexedPhoto indexed;
    indexed.photo.id = id;
    indexed.photo.path = root + '/' + id;
    indexed.photo.captureTime = time;
    indexed.photo.size = 100;
    indexed.format = "jpeg";
    return indexed;
}

TEST(PhotoHeader, ReadsFormatSizeDateAndOrientationFromTheHead) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString format;
        int width, height, orientation;
        std::optional<qint64> date;
    };
    QByteArray jpeg = test::jpegBytes({.exifDate = "2021:03:04 05:06:07", .orientation = 6, .width = 40, .height = 30});
    // The frame header 180 KiB in, behind three 60 KiB segments: past the first 64 KiB read.
    QByteArray far = test::jpegBytes(
        {.exifDate = "2022:02:02 02:02:02", .orientation = 3, .width = 70, .height = 20, .segmentsBefore = 3});
    QByteArray truncated = jpeg.left(jpeg.indexOf(QByteArray("\xFF\xC0", 2)));
    test::LibraryFolder folder;
    QByteArray png = fileBytes(folder.addPng("p.png", 33, 17));
    Case cases[] = {
        {"jpeg", jpeg, "jpeg", 40, 30, 6, parseExifDate("2021:03:04 05:06:07")},
        {"jpeg, frame far in", far, "jpeg", 70, 20, 3, parseExifDate("2022:02:02 02:02:02")},
        {"jpeg cut before its frame", truncated, "jpeg", 0, 0, 6, parseExifDate("2021:03:04 05:06:07")},
        {"png", png, "png", 33, 17, 1, std::nullopt},
        {"not an image", QByteArray(5000, 'x'), "", 0, 0, 1, std::nullopt},
        // Lengths that run past the bytes at hand or make no progress give no size.
        {"a segment longer than the file", QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF\x00\x00", 8), "jpeg", 0, 0, 1,
         std::nullopt},
        {"a frame header cut short", QByteArray("\xFF\xD8\xFF\xC0\x00\x11\x08\x00", 8), "jpeg", 0, 0, 1,
         std::nullopt},
        {"a frame header too short for a size", QByteArray("\xFF\xD8\xFF\xC0\x00\x04\x08\x00\x10\x00\x10", 11),
         "jpeg", 0, 0, 1, std::nullopt},
        {"a zero segment length", QByteArray("\xFF\xD8\xFF\xE0\x00\x00\xFF\xC0\x00\x11\x08\x00\x10\x00\x10", 15),
         "jpeg", 0, 0, 1, std::nullopt},
        {"a PNG of width 0", QByteArray(png).replace(16, 4, QByteArray(4, '\0')), "png", 0, 0, 1, std::nullopt},
        {"a PNG wider than 2^31", QByteArray(png).replace(16, 4, QByteArray(4, '\xFF')), "png", 0, 0, 1, std::nullopt},
        {"empty", QByteArray(), "", 0, 0, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        QString path = folder.addBytes("case.bin", c.bytes);
        zr::RegularFile file;
        ASSERT_TRUE(file.open(QFile::encodeName(path).constData())) << c.what;
        PhotoHeader header = readPhotoHeader(file.fd(), file.status().st_size);
        EXPECT_EQ(header.format, c.format) << c.what;
        EXPECT_EQ(header.width, c.width) << c.what;
        EXPECT_EQ(header.height, c.height) << c.what;
        EXPECT_EQ(header.orientation, c.orientation) << c.what;
        EXPECT_EQ(header.captureTime, c.date) << c.what;
        EXPECT_FALSE(header.mayHoldEditRecord) << c.what;
    }
}

TEST(LibraryIndex, SetsAsideWhatItCannotTrustAndBuildsAgain) {
    test::PrivateXdgFolders xdg;
    const QString root = "/library/root";
    auto makeIndex = [&](const QString& path, int rows) {
        LibraryIndex index;
        ASSERT_TRUE(index.open(path, root));
        IndexBatch batch;
        for (int i = 0; i < rows; ++i)
            batch.read.push_back(indexedPhoto(root, QString("folder/photo-with-a-long-name-%1.jpg").arg(i), i));
        ASSERT_TRUE(index.write(batch));
        index.setComplete();
    };
    struct Case {
        const char* what;
        std::function<void(const QString& path)> make;
        bool keepsBytes;  // the set-aside file holds exactly what was there
    } cases[] = {
        {"not a database", [](const QString& path) { writeFile(path, QByteArray(9000, 'z')); },
         true},
        {"another program's database",
         [](const QString& path) {
             sqlite3* db = openRaw(path);
             sqlite3_exec(db, "PRAGMA application_id=1234; CREATE TABLE notes(text); INSERT INTO notes VALUES('mine');",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         true},
        {"a schema newer than this version",
         [&](const QString& path) {
             makeIndex(path, 1);
             sqlite3* db = openRaw(path);
             sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         true},
        {"an index of another root",
         [&](const QString& path) {
             LibraryIndex other;
             ASSERT_TRUE(other.open(path, "/another/root"));
         },
         false},
        {"pages overwritten",
         [&](const QString& path) {
             makeIndex(path, 3000);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_GT(file.size(), 8 * 4096);
             for (qint64 page = 2; page * 4096 < file.size(); page += 3) {
                 file.seek(page * 4096);
                 file.write(QByteArray(4096, '\x5A'));
             }
         },
         true},
        {"a FIFO", [](const QString& path) { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         false},
    };
    for (const Case& c : cases) {
        QString folder = xdg.cache() + "/case-" + QString::number(&c - cases);
        QDir().mkpath(folder);
        QString path = LibraryIndex::databasePath(folder, root);
        c.make(path);
        QByteArray before = c.keepsBytes ? fileBytes(path) : QByteArray();

        LibraryIndex index;
        QString reason;
        ASSERT_TRUE(index.open(path, root, &reason)) << c.what << ": " << reason.toStdString();
        EXPECT_EQ(index.setAsidePath(), path + ".broken") << c.what;
        EXPECT_TRUE(QFileInfo::exists(path + ".broken")) << c.what;
        if (c.keepsBytes) EXPECT_EQ(fileBytes(path + ".broken"), before) << c.what;
        // Built again, empty, and working.
        EXPECT_EQ(index.count(), 0) << c.what;
        EXPECT_FALSE(index.isComplete()) << c.what;
        IndexBatch batch;
        batch.read.push_back(indexedPhoto(root, "a.jpg", 42));
        EXPECT_TRUE(index.write(batch)) << c.what;
        ASSERT_TRUE(index.find("a.jpg")) << c.what;
        EXPECT_EQ(index.find("a.jpg")->photo.captureTime, 42) << c.what;
    }

    // A second broken one does not replace the first.
    QString path = LibraryIndex::databasePath(xdg.cache() + "/case-0", root);
    writeFile(path, "garbage again");
    LibraryIndex index;
    ASSERT_TRUE(index.open(path, root));
    EXPECT_EQ(index.setAsidePath(), path + "-2.broken");
    EXPECT_EQ(fileBytes(path + ".broken"), QByteArray(9000, 'z'));
}

TEST(LibraryIndex, AVersion1IndexIsMigratedAndItsJpegsReadOnceMore) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString root = QDir(folder.root()).absolutePath();
    folder.addJpeg("a.jpg", {.exifDate = "2011:01:01 00:00:00", .mtime = 1'600'000'000});
    folder.addPng("b.png", 8, 8, 1'500'000'000);
    // A version 1 index as that version wrote it: no edit columns; the stamps of the files.
    QString path = LibraryIndex::databasePath(LibraryIndex::defaultFolder(), root);
    QDir().mkpath(LibraryIndex::defaultFolder());
    sqlite3* db = openRaw(path);
    ASSERT_EQ(sqlite3_exec(db, R"sql(
        PRAGMA application_id=1414745161;
        PRAGMA user_version=1;
        CREATE TABLE photos(path BLOB PRIMARY KEY, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,
            ctime_ns INTEGER NOT NULL, inode INTEGER NOT NULL, capture_time INTEGER NOT NULL,
            width INTEGER NOT NULL, height INTEGER NOT NULL, orientation INTEGER NOT NULL,
            format TEXT NOT NULL) WITHOUT ROWID;
        CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;)sql",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    QByteArray rootHex = encodeFileName(root).toHex();
    sqlite3_exec(db, ("INSERT INTO meta VALUES('root', '" + rootHex + "'), ('complete', '1')").constData(), nullptr,
                 nullptr, nullptr);
    struct Row {
        const char* id;
        const char* format;
        qint64 captureTime;
    } rows[] = {{"a.jpg", "jpeg", 1'111'000'000'000}, {"b.png", "png", 1'222'000'000'000}};
    for (const Row& row : rows) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(folder.path(row.id)).constData(), &status), 0);
        QString insert = QString("INSERT INTO photos VALUES(CAST('%1' AS BLOB), %2, %3, %4, %5, %6, 8, 8, 1, '%7')")
                             .arg(row.id)
                             .arg(status.st_size)
                             .arg(qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec)
                             .arg(qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec)
                             .arg(status.st_ino)
                             .arg(row.captureTime)
                             .arg(row.format);
        ASSERT_EQ(sqlite3_exec(db, insert.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);

    {
        LibraryIndex index;
        ASSERT_TRUE(index.open(path, root));
        EXPECT_TRUE(index.setAsidePath().isEmpty()) << "migrated, not set aside";
        EXPECT_TRUE(index.isComplete());
        ASSERT_EQ(index.photos().size(), 2u);
        ASSERT_TRUE(index.find("b.png"));
        EXPECT_EQ(index.find("b.png")->photo.captureTime, 1'222'000'000'000);
        EXPECT_TRUE(index.find("b.png")->editOriginal.isEmpty());
    }
    db = openRaw(path);
    EXPECT_EQ(rawInt(db, "PRAGMA user_version"), LibraryIndex::kSchemaVersion);
    EXPECT_EQ(rawInt(db, "SELECT count(*) FROM pragma_table_info('photos') WHERE name = 'edit_recipe'"), 1);
    sqlite3_close(db);

    // The library shows the migrated rows at once, then reads the JPEG again (it may be an
    // edit) and leaves the PNG, whose stamp still matches.
    quint64 readsBefore = headerReadCount();
    PhotoLibrary library(root, TESSEL_BINARY);
    ASSERT_TRUE(loadLibrary(library));
    EXPECT_EQ(ids(library.photos()), (QStringList{"a.jpg", "b.png"})) << "the index's dates, before any read";
    ASSERT_TRUE(reconciled(library));
    EXPECT_EQ(headerReadCount() - readsBefore, 1u);
    EXPECT_EQ(ids(library.photos()), (QStringList{"b.png", "a.jpg"})) << "the JPEG's own date, 2011";
}

TEST(LibraryIndex, AScanKilledMidwayLeavesAConsistentIndexThatTheNextStartCompletes) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    constexpr int kPhotos = 6000;
    writeDatedJpegs(folder, kPhotos);
    QString root = QDir(folder.root()).absolutePath();
    QString path = LibraryIndex::databasePath(LibraryIndex::defaultFolder(), root);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The scan as the library runs it, writing each batch in its transaction, until killed.
        LibraryIndex index;
        if (!index.open(path, root)) _exit(2);
        std::atomic<bool> stop{false};
        reconcileLibrary(root, {{QString(), true}}, {}, QString(), stop, [&](IndexBatch&& batch, int, int) {
            index.write(batch);
            ::usleep(20'000);
        });
        index.setComplete();
        _exit(0);
    }
    // Killed once some batches are in, long before the last.
    bool written = test::waitFor(
        [&] {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                sqlite3_close(db);
                return false;
            }
            sqlite3_busy_timeout(db, 1000);
            qint64 rows = rawInt(db, "SELECT count(*) FROM photos");
            sqlite3_close(db);
            return rows >= 2 * kReconcileBatch;
        },
        60);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(written);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the scan ended before it was killed";

    int indexed = 0;
    {
        LibraryIndex index;
        ASSERT_TRUE(index.open(path, root));
        EXPECT_TRUE(index.setAsidePath().isEmpty()) << "consistent: not set aside";
        EXPECT_FALSE(index.isComplete());
        indexed = index.count();
        EXPECT_EQ(indexed % kReconcileBatch, 0) << "whole batches only";
        EXPECT_GT(indexed, 0);
        EXPECT_LT(indexed, kPhotos);
    }

    // The next start waits for its walk (the index is not whole) and reads only the rest.
    quint64 readsBefore = headerReadCount();
    auto start = Clock::now();
    PhotoLibrary library(root, TESSEL_BINARY);
    ASSERT_TRUE(loadLibrary(library));
    std::printf("[ index ] completing %d of %d photos after a kill: %.2f s\n", kPhotos - indexed, kPhotos,
                secondsSince(start));
    EXPECT_EQ(library.photos().size(), size_t(kPhotos));
    EXPECT_EQ(headerReadCount() - readsBefore, quint64(kPhotos - indexed));
    ASSERT_TRUE(reconciled(library));
    LibraryIndex index;
    ASSERT_TRUE(test::waitFor([&] { return index.open(path, root) && index.isComplete(); }));
    EXPECT_EQ(index.count(), kPhotos);
}

TEST(PhotoLibrary, IndexesTwentyThousandPhotosColdAndStartsWarmFromTheIndex) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    constexpr int kPhotos = 20000;
    writeDatedJpegs(folder, kPhotos);
    // The order by date, from the generator's own dates.
    std::vector<std::pair<std::string, QString>> expected;
    for (int i = 0; i < kPhotos; ++i)
        expected.emplace_back(dateOf(i), QString("Roll%1/IMG_%2.jpg").arg(i / 1000, 2, 10, QChar('0')).arg(i, 5, 10, QChar('0')));
    std::sort(expected.begin(), expected.end());

    quint64 readsBefore = headerReadCount();
    auto cold = Clock::now();
    auto library = std::make_unique<PhotoLibrary>(folder.root(), TESSEL_BINARY);
    QSignalSpy progress(library.get(), &PhotoLibrary::scanProgress);
    ASSERT_TRUE(loadLibrary(*library));
    double coldSeconds = secondsSince(cold);
    ASSERT_EQ(library->photos().size(), size_t(kPhotos));
    EXPECT_EQ(headerReadCount() - readsBefore, quint64(kPhotos));
    for (int i = 0; i < kPhotos; i += 997)
        EXPECT_EQ(library->photos()[size_t(i)].id, expected[size_t(i)].second) << i;
    EXPECT_EQ(library->photos()[0].width, 16);
    ASSERT_GE(progress.count(), 2);
    EXPECT_LT(progress.first().at(0).toInt(), kPhotos);
    EXPECT_EQ(progress.last().at(0).toInt(), kPhotos);
    EXPECT_EQ(progress.last().at(1).toInt(), kPhotos);
    ASSERT_TRUE(reconciled(*library));
    library.reset();

    // Warm: the index shows every photo before the walk has ended; the walk opens no file.
    folder.addJpeg("Roll00/new.jpg", {.exifDate = "2099:01:01 00:00:00"});
    readsBefore = headerReadCount();
    auto warm = Clock::now();
    library = std::make_unique<PhotoLibrary>(folder.root(), TESSEL_BINARY);
    bool reconcilingAtLoad = false;
    size_t shownAtLoad = 0;
    QObject::connect(library.get(), &PhotoLibrary::loaded, [&] {
        reconcilingAtLoad = library->isReconciling();
        shownAtLoad = library->photos().size();
    });
    ASSERT_TRUE(loadLibrary(*library));
    double warmSeconds = secondsSince(warm);
    EXPECT_TRUE(reconcilingAtLoad);
    EXPECT_EQ(shownAtLoad, size_t(kPhotos));
    ASSERT_TRUE(reconciled(*library));
    double walkedSeconds = secondsSince(warm);
    EXPECT_EQ(library->photos().size(), size_t(kPhotos + 1));
    EXPECT_EQ(library->photos().back().id, "Roll00/new.jpg");
    EXPECT_EQ(headerReadCount() - readsBefore, 1u) << "only the new photo is opened";
    std::printf("[ index ] %d photos: cold index %.2f s; warm start shown from the index %.3f s, walked %.2f s\n",
                kPhotos, coldSeconds, warmSeconds, walkedSeconds);
}

TEST(PhotoLibrary, MovesAndRenamesOutsideTheProgramKeepThePhotosData) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    folder.addJpeg("Trip/a.jpg", {.exifDate = "2010:01:01 00:00:00"});
    folder.addJpeg("Trip/Day2/b.jpg", {.exifDate = "2010:01:02 00:00:00"});
    folder.addJpeg("c.jpg", {.exifDate = "2010:01:03 00:00:00"});
    PhotoLibrary library(folder.root(), TESSEL_BINARY);
    ASSERT_TRUE(loadLibrary(library));
    ASSERT_TRUE(reconciled(library));
    QSignalSpy changes(&library, &PhotoLibrary::changed);
    quint64 readsBefore = headerReadCount();

    struct Step {
        const char* what;
        const char* from;
        const char* to;
        QStringList after;
    } steps[] = {
        {"a photo renamed", "c.jpg", "renamed.jpg", {"Trip/a.jpg", "Trip/Day2/b.jpg", "renamed.jpg"}},
        {"a folder moved", "Trip", "Journey", {"Journey/a.jpg", "Journey/Day2/b.jpg", "renamed.jpg"}},
        {"a photo moved into another folder", "renamed.jpg", "Journey/Day2/c.jpg",
         {"Journey/a.jpg", "Journey/Day2/b.jpg", "Journey/Day2/c.jpg"}},
        {"a folder moved deeper", "Journey/Day2", "Journey/Later/Day2",
         {"Journey/a.jpg", "Journey/Later/Day2/b.jpg", "Journey/Later/Day2/c.jpg"}},
    };
    for (const Step& step : steps) {
        if (QString(step.to).contains("Later")) QDir().mkpath(folder.path("Journey/Later"));
        ASSERT_EQ(std::rename(QFile::encodeName(folder.path(step.from)).constData(),
                              QFile::encodeName(folder.path(step.to)).constData()),
                  0)
            << step.what;
        ASSERT_TRUE(test::waitFor([&] { return ids(library.photos()) == step.after; })) << step.what;
        EXPECT_GE(changes.count(), 1) << step.what;
        changes.clear();
    }
    EXPECT_EQ(headerReadCount() - readsBefore, 0u) << "every photo kept its data";
    EXPECT_EQ(library.photos()[2].captureTime, parseExifDate("2010:01:03 00:00:00"));
    // The index holds the new names with what it knew of the files.
    ASSERT_TRUE(test::waitFor([&] {
        LibraryIndex index;
        if (!index.open(library.indexPath(), folder.root())) return false;
        std::vector<Photo> indexed = index.photos();
        std::sort(indexed.begin(), indexed.end());
        return ids(indexed) == steps[3].after;
    }));
    {
        LibraryIndex index;
        ASSERT_TRUE(index.open(library.indexPath(), folder.root()));
        std::optional<IndexedPhoto> moved = index.find("Journey/Later/Day2/c.jpg");
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->format, "jpeg");
        EXPECT_EQ(moved->photo.captureTime, parseExifDate("2010:01:03 00:00:00"));
    }
    std::vector<Album> albums = library.albums();
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums[1].id, "Journey");
    EXPECT_EQ(albums[1].count, 3);

    // A photo written into the moved folder is seen there: the folder is watched at its new place.
    folder.addJpeg("Journey/Later/Day2/d.jpg", {.exifDate = "2010:01:04 00:00:00"});
    ASSERT_TRUE(test::waitFor([&] { return library.photos().size() == 4; }));
    EXPECT_EQ(library.photos().back().id, "Journey/Later/Day2/d.jpg");
    EXPECT_EQ(headerReadCount() - readsBefore, 1u);
}

TEST(PhotoLibrary, FoldersMadeWhileRunningAreWatchedAtEveryDepth) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    folder.addJpeg("a.jpg", {.exifDate = "2010:01:01 00:00:00"});
    PhotoLibrary library(folder.root(), TESSEL_BINARY);
    ASSERT_TRUE(loadLibrary(library));
    ASSERT_TRUE(reconciled(library));
    // A tree made at once: the deeper folders exist before any watch on their parents.
    ASSERT_TRUE(QDir().mkpath(folder.path("New/Deeper/Deepest")));
    folder.addJpeg("New/Deeper/Deepest/b.jpg", {.exifDate = "2010:01:02 00:00:00"});
    ASSERT_TRUE(test::waitFor([&] { return library.photos().size() == 2; }));
    ASSERT_TRUE(reconciled(library));
    // Each of them is watched now.
    const char* later[] = {"New/c.jpg", "New/Deeper/d.jpg", "New/Deeper/Deepest/e.jpg"};
    for (const char* id : later) {
        folder.addJpeg(id, {.exifDate = "2010:01:03 00:00:00"});
        ASSERT_TRUE(test::waitFor([&] { return ids(library.photos()).contains(id); })) << id;
    }
    // Gone with its folder.
    ASSERT_TRUE(QDir(folder.path("New/Deeper")).removeRecursively());
    ASSERT_TRUE(test::waitFor([&] { return ids(library.photos()) == (QStringList{"a.jpg", "New/c.jpg"}); }));
}

TEST(PhotoLibrary, WorksWithoutAnIndexWhereTheCacheCannotBeWritten) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    folder.addJpeg("b.jpg", {.exifDate = "2012:01:01 00:00:00"});
    folder.addJpeg("a.jpg", {.exifDate = "2011:01:01 00:00:00"});
    // A file where the index's folder would be.
    writeFile(LibraryIndex::defaultFolder(), "not a folder");
    for (int start = 0; start < 2; ++start) {
        PhotoLibrary library(folder.root(), TESSEL_BINARY);
        ASSERT_TRUE(loadLibrary(library)) << start;
        EXPECT_EQ(ids(library.photos()), (QStringList{"a.jpg", "b.jpg"})) << start;
        ASSERT_TRUE(reconciled(library)) << start;
    }
    EXPECT_EQ(fileBytes(LibraryIndex::defaultFolder()), "not a folder");
}

TEST(FolderWatcher, EventsTheKernelDroppedAreToldAsLost) {
    test::LibraryFolder folder;
    QString root = QDir(folder.root()).absolutePath();
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> bursts{0};
    std::atomic<int> lost{0};
    FolderWatcher watcher(
        root,
        [&](std::vector<ReconcileScope>) {
            ++bursts;
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
        },
        [&] { ++lost; });
    ASSERT_TRUE(watcher.isWatching());
    watcher.watch({root});
    ASSERT_TRUE(test::waitFor([&] { return watcher.watchCount() == 1; }));
    // The first burst holds the watcher in its callback, so nobody reads while more events come
    // than the kernel keeps (two for each file made).
    folder.addBytes("first.jpg", "x");
    ASSERT_TRUE(test::waitFor([&] { return bursts == 1; }));
    int queued = 16384;
    if (FILE* limit = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(limit, "%d", &queued) != 1) queued = 16384;
        std::fclose(limit);
    }
    QByteArray base = QFile::encodeName(root);
    for (int i = 0; i < queued / 2 + 1000; ++i) {
        int fd = ::open((base + "/f" + QByteArray::number(i) + ".jpg").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    EXPECT_EQ(lost, 0);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(test::waitFor([&] { return lost >= 1; }));
}

TEST(PhotoLibrary, IndexesASavedEditWithItsOriginalAndRecipe) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    folder.addJpeg("Trips/a.jpg", {.exifDate = "2010:01:01 00:00:00"});
    const std::string recipe = R"({"version": 1, "filters": [{"filter": "adjust", "args": {"contrast": 0.7}}]})";
    struct Case {
        const char* id;
        bool edit;
    } cases[] = {{"Tessel/a-edit.jpg", true}, {"Tessel/a-edit.png", true}, {"Tessel/plain.jpg", false}};
    QDir().mkpath(folder.path("Tessel"));
    for (const Case& c : cases) {
        ZrMetadata metadata;
        if (c.edit) metadata.setEditRecord(ZrEditRecord{recipe, {"Trips/a.jpg", std::string(64, 'c')}});
        cv::Mat bgra(24, 32, CV_8UC4, cv::Scalar(40, 120, 200, 255));
        ASSERT_TRUE(encodeImageFile(bgra, metadata, QFile::encodeName(folder.path(c.id)).toStdString())) << c.id;
    }
    PhotoLibrary library(folder.root(), TESSEL_BINARY);
    ASSERT_TRUE(loadLibrary(library));
    ASSERT_TRUE(reconciled(library));
    ASSERT_EQ(library.photos().size(), 4u);
    LibraryIndex index;
    ASSERT_TRUE(index.open(library.indexPath(), folder.root()));
    for (const Case& c : cases) {
        auto listed = std::find_if(library.photos().begin(), library.photos().end(),
                                   [&](const Photo& photo) { return photo.id == c.id; });
        ASSERT_NE(listed, library.photos().end()) << c.id;
        EXPECT_EQ(listed->edited, c.edit) << c.id;
        EXPECT_EQ(listed->width, 32) << c.id;
        std::optional<IndexedPhoto> indexed = index.find(c.id);
        ASSERT_TRUE(indexed) << c.id;
        EXPECT_EQ(indexed->editOriginal, c.edit ? "Trips/a.jpg" : "") << c.id;
        EXPECT_EQ(indexed->editRecipe.toStdString(), c.edit ? recipe : "") << c.id;
    }
}

}  // namespace
