// A chosen photo's way to the editor: checked from its size and first bytes, copied into a
// window's own folder and fingerprinted while the grid's event loop keeps running, and refused
// (a FIFO, a device, a file far over the budget, a format the editor does not open) before
// anything is copied.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/base/EditingFolder.h"
#include "app/library/FileNames.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/PhotoStaging.h"
#include "app/library/ThumbnailLoader.h"
#include "base/ZrLog.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

constexpr qint64 kMiB = 1 << 20;

// The SHA-256 of the whole file in one go, apart from the copy's block-wise fingerprint.
QString sha256Of(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

// A JPEG with size bytes of padding after its end, which decoders pass over.
bool writePaddedJpeg(const QString& path, qint64 size) {
    QFile file(path);
    QByteArray jpeg = test::jpegBytes({.width = 320, .height = 240});
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) return false;
    QByteArray padding(kMiB, '\0');
    while (file.size() < size)
        if (file.write(padding.constData(), std::min<qint64>(kMiB, size - file.size())) <= 0) return false;
    return file.flush();
}

// A JPEG's first bytes at the start of a sparse file of size bytes: nothing but the size is big.
bool writeSparseJpeg(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(test::jpegBytes({})) > 0 && file.resize(size);
}

class PhotoStagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        const char* previous = std::getenv("TMPDIR");
        if (previous) previousTmp = previous;
        setenv("TMPDIR", QFile::encodeName(temp.path()).constData(), 1);
        test::useEnglish();
        previousSink = zr::setLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.push_back(line);
        });
    }
    void TearDown() override {
        zr::setLogSink(previousSink);
        if (previousTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", previousTmp.c_str(), 1);
    }

    // The windows' folders made so far in the user's editing folder.
    QStringList windowFolders() const {
        return QDir(EditingFolder::userFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    std::string loggedLines() {
        std::lock_guard<std::mutex> lock(linesMutex);
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }

    QTemporaryDir temp;
    std::string previousTmp;
    zr::LogSink previousSink;
    std::mutex linesMutex;
    std::vector<std::string> lines;
    test::PrivateXdgFolders xdg;
};

TEST_F(PhotoStagingTest, CopiesIntoAFolderOfItsOwnAndFingerprintsTheCopiedBytes) {
    test::LibraryFolder folder;
    QString photo = folder.addJpeg("a.jpg", {.width = 320, .height = 240});
    StagedPhoto first = stagePhoto(photo);
    ASSERT_TRUE(first.ok()) << first.failure.toStdString();
    StagedPhoto second = stagePhoto(photo);
    ASSERT_TRUE(second.ok()) << second.failure.toStdString();
    EXPECT_NE(first.folder->path(), second.folder->path()) << "one folder per copy";
    for (const StagedPhoto* staged : {&first, &second}) {
        EXPECT_EQ(staged->input, staged->folder->path() + "/input.jpeg");
        EXPECT_EQ(sha256Of(staged->input), sha256Of(photo));
        EXPECT_EQ(staged->fingerprint, sha256Of(photo));
    }
    // A name that is not UTF-8 is read by its own bytes.
    QByteArray odd = folder.addBytesNamed("caf\xE9.jpg", test::jpegBytes({}));
    StagedPhoto named = stagePhoto(decodeFileName(odd));
    ASSERT_TRUE(named.ok()) << named.failure.toStdString();
    EXPECT_EQ(named.fingerprint,
              QString::fromLatin1(QCryptographicHash::hash(test::jpegBytes({}), QCryptographicHash::Sha256).toHex()));

    QString folderPath = first.folder->path();
    first = {};
    EXPECT_FALSE(QFileInfo::exists(folderPath)) << "the copy goes with its folder";
    EXPECT_TRUE(QFileInfo::exists(second.input));
}

TEST_F(PhotoStagingTest, RefusesWhatIsNoPhotoToEditBeforeCopyingAnything) {
    QString dir = temp.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(dir + "/folder.jpg"));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/pipe.jpg").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir + "/zero.jpg"));
    ASSERT_TRUE(writeSparseJpeg(dir + "/huge.jpg", 3'000'000'000));
    QFile gif(dir + "/b.gif");
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write("GIF89a\x01\0\x01\0\x80\0\0", 13);
    gif.close();
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"pipe.jpg", "is a pipe, not a regular file"},
        {"zero.jpg", "is a device, not a regular file"},
        {"folder.jpg", "is a folder, not a file"},
        {"huge.jpg", "the file is larger than 1 GiB"},
        {"b.gif", "not a photo the editor opens"},
        {"missing.jpg", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagedPhoto staged = stagePhoto(dir + "/" + c.name);
        EXPECT_FALSE(staged.ok());
        EXPECT_TRUE(staged.failure.startsWith("Cannot open image: " + dir + "/" + c.name + ": "))
            << staged.failure.toStdString();
        EXPECT_TRUE(staged.failure.endsWith(c.reason)) << staged.failure.toStdString();
        EXPECT_EQ(windowFolders(), QStringList()) << "nothing was copied";
    }
}

class GridStagingTest : public PhotoStagingTest {
protected:
    void SetUp() override {
        PhotoStagingTest::SetUp();
        ASSERT_FALSE(test::renderContextError().contains("Xvfb")) << test::renderContextError().toStdString();
    }

    // The grid on the library, shown and listed with count photos.
    std::unique_ptr<MainViewController> openGrid(PhotoLibrary& library, ThumbnailLoader& thumbnails, int count) {
        auto grid = std::make_unique<MainViewController>(library, thumbnails);
        grid->resize(800, 600);
        grid->show();
        grid->start();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        EXPECT_TRUE(test::waitFor([&] { return grid->model()->rowCount() == count; }));
        return grid;
    }
};

// The event loop's longest pause while the photo is checked, copied and fingerprinted: a timer
// asks to run every 10 ms and the gaps between its runs are measured.
TEST_F(GridStagingTest, OpeningA300MegabytePhotoNeverStallsTheEventLoop) {
    test::LibraryFolder folder;
    QString photo = folder.path("big.jpg");
    constexpr qint64 kSize = 300 * kMiB;
    ASSERT_TRUE(writePaddedJpeg(photo, kSize));
    PhotoLibrary library(folder.root());
    ThumbnailLoader thumbnails(TESSEL_BINARY, 1);
    auto grid = openGrid(library, thumbnails, 1);
    QSignalSpy opened(grid.get(), &MainViewController::editRequested);

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    ticker.start();
    grid->openRow(0);
    EXPECT_TRUE(grid->isBusy()) << "the busy overlay turns meanwhile";
    ASSERT_TRUE(test::waitFor([&] { return opened.count() == 1; }, 120));
    qint64 staging = clock.elapsed();
    ticker.stop();
    std::printf("300 MiB photo to the editor's request: %lld ms, longest event-loop gap %lld ms\n",
                static_cast<long long>(staging), static_cast<long long>(longestGap));
    EXPECT_LT(longestGap, 100);

    QString input = opened.at(0).at(0).toString();
    EditStart start = opened.at(0).at(1).value<EditStart>();
    ASSERT_TRUE(start.inputFolder);
    EXPECT_EQ(input, start.inputFolder->path() + "/input.jpeg");
    EXPECT_EQ(QFileInfo(input).size(), kSize);
    ASSERT_TRUE(start.origin);
    EXPECT_EQ(QString::fromStdString(start.origin->sha256), sha256Of(photo));
    EXPECT_EQ(QString::fromStdString(start.origin->sha256), sha256Of(input));
    QString inputFolder = start.inputFolder->path();
    start = {};
    opened.clear();
    EXPECT_FALSE(QFileInfo::exists(inputFolder)) << "the copy goes when no one holds its folder";
}

// A 3 GB file that starts like a JPEG is refused from its size: no copy, the alert, and the
// reason in the error line.
TEST_F(GridStagingTest, APhotoFarOverTheBudgetIsRefusedBeforeAnythingIsCopied) {
    test::LibraryFolder folder;
    QString photo = folder.path("huge.jpg");
    ASSERT_TRUE(writeSparseJpeg(photo, 3'000'000'000));
    PhotoLibrary library(folder.root());
    ThumbnailLoader thumbnails(TESSEL_BINARY, 1);
    auto grid = openGrid(library, thumbnails, 1);
    QSignalSpy opened(grid.get(), &MainViewController::editRequested);
    grid->openRow(0);
    ASSERT_TRUE(test::waitFor([&] { return grid->lastAlert() != nullptr; }, 20));
    EXPECT_EQ(grid->lastAlert()->text(), "This photo cannot be opened.");
    EXPECT_FALSE(grid->isBusy());
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(windowFolders(), QStringList()) << "nothing was copied";
    std::string log = loggedLines();
    std::string line =
        "MainViewController E Cannot open image: " + photo.toStdString() + ": the file is larger than 1 GiB";
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

// A grid that goes while a copy is under way: the copy stops, nothing is answered, and its
// folder goes too.
TEST_F(GridStagingTest, AGridClosedDuringACopyLeavesNothingBehind) {
    test::LibraryFolder folder;
    ASSERT_TRUE(writePaddedJpeg(folder.path("big.jpg"), 300 * kMiB));
    PhotoLibrary library(folder.root());
    ThumbnailLoader thumbnails(TESSEL_BINARY, 1);
    auto grid = openGrid(library, thumbnails, 1);
    bool answered = false;
    QObject::connect(grid.get(), &MainViewController::editRequested, [&] { answered = true; });
    grid->openRow(0);
    ASSERT_TRUE(test::waitFor([&] { return !windowFolders().isEmpty(); }, 20)) << "the copy began";
    grid.reset();
    QTest::qWait(100);
    EXPECT_FALSE(answered);
    EXPECT_EQ(windowFolders(), QStringList());
}

}  // namespace
