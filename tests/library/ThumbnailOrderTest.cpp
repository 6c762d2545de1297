// The order in which the loader hands photos to its helper: visible cells, then the preheat
// band (the grid asks for it in the direction of the scroll first), then the background list, which waits while other work waits or the user scrolls and
// never has more than its few photos in the loader. The helper is the real one behind a
// script that keeps a copy of every request it is sent, so the log is the helper's own order.

#include <gtest/gtest.h>
#include <QDateTime>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>

#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/ThumbnailLoader.h"
#include "app/library/ThumbnailStore.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

// TESSEL_BINARY behind `tee`: every request record lands in the log before the helper reads it.
class LoggingHelper {
public:
    LoggingHelper() {
        mScript = mDir.filePath("helper.sh");
        mLog = mDir.filePath("requests");
        QFile script(mScript);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\ntee -a '" + QFile::encodeName(mLog) + "' | exec '" TESSEL_BINARY "' \"$@\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString program() const { return mScript; }
    // The file names asked for so far, in order, a space between two.
    std::string order() const { return requests().join(' ').toStdString(); }
    QStringList requests() const {
        QFile log(mLog);
        QStringList names;
        if (!log.open(QIODevice::ReadOnly)) return names;
        for (const QByteArray& record : log.readAll().split('\0'))
            if (record.contains('\t')) names << QFileInfo(QString::fromUtf8(record.mid(record.indexOf('\t') + 1))).fileName();
        return names;
    }

private:
    QTemporaryDir mDir;
    QString mScript;
    QString mLog;
};

// Noise that keeps the helper busy for a while (tens of megabytes of PNG samples).
Photo slowPhoto(test::LibraryFolder& folder, const QString& name) {
    cv::Mat noise(3000, 3000, CV_8UC3);
    cv::randu(noise, 0, 256);
    std::vector<uchar> bytes;
    cv::imencode(".png", noise, bytes, {cv::IMWRITE_PNG_COMPRESSION, 1});
    return test::photoAt(folder.addBytes(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
}

std::vector<Photo> jpegs(test::LibraryFolder& folder, const QString& prefix, int count) {
    std::vector<Photo> photos;
    for (int i = 1; i <= count; ++i)
        photos.push_back(test::photoAt(folder.addJpeg(QString("%1%2.jpg").arg(prefix).arg(i), {.width = 400, .height = 300})));
    return photos;
}

bool allDone(const ThumbnailLoader& loader) {
    return loader.outstanding() == 0 && loader.backgroundRemaining() == 0;
}

TEST(ThumbnailOrder, VisibleCellsComeBeforeTheBandAndTheBandBeforeTheBackground) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    LoggingHelper helper;
    Photo slow = slowPhoto(folder, "slow.png");
    std::vector<Photo> visible = jpegs(folder, "v", 3), band = jpegs(folder, "a", 3), rest = jpegs(folder, "b", 3);
    ThumbnailLoader loader(helper.program(), 1);
    loader.request(slow, true);
    // With the one helper busy, everything below waits for it and is taken in its order.
    ASSERT_TRUE(test::waitFor([&] { return helper.requests() == QStringList{"slow.png"}; }, 30));
    loader.setBackgroundPhotos(rest);
    for (const Photo& photo : band) loader.request(photo, false);
    for (const Photo& photo : visible) loader.request(photo, true);
    ASSERT_TRUE(test::waitFor([&] { return allDone(loader); }, 60));
    // Visible cells latest first (the one just painted is where the user looks), the band in the
    // order asked, the background in its list's order.
    EXPECT_EQ(helper.order(), "slow.png v3.jpg v2.jpg v1.jpg a1.jpg a2.jpg a3.jpg b1.jpg b2.jpg b3.jpg");
    for (const Photo& photo : visible) EXPECT_TRUE(loader.image(photo));
    for (const Photo& photo : rest) {
        // Made into the cache for later, but not held in memory at the band's expense.
        EXPECT_FALSE(loader.image(photo));
        EXPECT_TRUE(ThumbnailStore::readFresh(ThumbnailKey::forFile(photo.path, photo.modified), loader.flavor()));
    }
}

TEST(ThumbnailOrder, TheBackgroundWaitsForAVisibleRequestAndHoldsOnePhotoAtATime) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    LoggingHelper helper;
    std::vector<Photo> rest{slowPhoto(folder, "b0.png")};
    for (const Photo& photo : jpegs(folder, "b", 4)) rest.push_back(photo);
    std::vector<Photo> visible = jpegs(folder, "v", 2);
    ThumbnailLoader loader(helper.program(), 1);
    loader.setBackgroundPhotos(rest);
    ASSERT_TRUE(test::waitFor([&] { return helper.requests() == QStringList{"b0.png"}; }, 30));
    // Bounded: nothing else of the list is in the loader while its first photo is being made.
    EXPECT_EQ(loader.backgroundRemaining(), int(rest.size()));
    EXPECT_EQ(loader.outstanding(), 0);
    for (const Photo& photo : visible) loader.request(photo, true);
    ASSERT_TRUE(test::waitFor([&] { return allDone(loader); }, 60));
    EXPECT_EQ(helper.order(), "b0.png v2.jpg v1.jpg b1.jpg b2.jpg b3.jpg b4.jpg");
}

TEST(ThumbnailOrder, TheBackgroundWaitsWhileTheUserScrolls) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    LoggingHelper helper;
    std::vector<Photo> rest = jpegs(folder, "b", 3);
    ThumbnailLoader loader(helper.program(), 1);
    loader.setBackgroundQuiet(1500);
    loader.holdBackground();
    QElapsedTimer held;
    held.start();
    loader.setBackgroundPhotos(rest);
    // Nothing may start before the quiet time is over, however fast the machine.
    test::waitFor([&] { return !helper.requests().isEmpty(); }, 0.5);
    if (held.elapsed() < 1500) EXPECT_TRUE(helper.requests().isEmpty());
    // A background photo asked for by a visible cell is delivered as the cell's, at once.
    loader.request(rest[2], true);
    ASSERT_TRUE(test::waitFor([&] { return loader.image(rest[2]).has_value(); }, 30));
    EXPECT_EQ(helper.requests().value(0).toStdString(), "b3.jpg");
    ASSERT_TRUE(test::waitFor([&] { return allDone(loader); }, 30));
    EXPECT_EQ(helper.order(), "b3.jpg b1.jpg b2.jpg");
}

// Where the grid's rows go after a scroll: what was asked of the helper since, classified by
// the visible rows at the time.
struct ScrollRequests {
    int visibleFirst = 0, visibleLast = 0;
    std::vector<int> rows;  // in the helper's order
};

ScrollRequests scrollAndWatch(MainViewController& grid, ThumbnailLoader& thumbnails, const LoggingHelper& helper,
                              int value) {
    qsizetype before = helper.requests().size();
    grid.grid()->verticalScrollBar()->setValue(value);
    ScrollRequests seen;
    QRect viewport = grid.grid()->viewport()->rect();
    seen.visibleFirst = -1;
    for (int row = 0; row < grid.model()->rowCount(); ++row) {
        if (!viewport.intersects(grid.grid()->visualRect(grid.model()->index(row)))) continue;
        if (seen.visibleFirst < 0) seen.visibleFirst = row;
        seen.visibleLast = row;
    }
    EXPECT_TRUE(test::waitFor([&] { return thumbnails.outstanding() == 0; }, 60));
    QHash<QString, int> rowOf;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        if (const Photo* photo = grid.model()->photoAt(row)) rowOf.insert(QFileInfo(photo->path).fileName(), row);
    for (const QString& name : helper.requests().mid(before)) seen.rows.push_back(rowOf.value(name, -1));
    return seen;
}

// The visible rows first, then the band on the side the grid moved to, then the other side.
void expectScrollOrder(const ScrollRequests& seen, bool upward) {
    enum Place { visible, ahead, behind };
    std::vector<Place> places;
    for (int row : seen.rows) {
        bool above = row < seen.visibleFirst, below = row > seen.visibleLast;
        places.push_back(!above && !below ? visible : above == upward ? ahead : behind);
    }
    std::string rows;
    for (int row : seen.rows) rows += std::to_string(row) + ' ';
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()))
        << "rows " << rows << "with " << seen.visibleFirst << " to " << seen.visibleLast << " visible";
    for (Place place : {visible, ahead, behind})
        EXPECT_NE(std::find(places.begin(), places.end(), place), places.end())
            << "no photo at place " << place << ": rows " << rows << "with " << seen.visibleFirst << " to "
            << seen.visibleLast << " visible";
}

TEST(ThumbnailOrder, TheGridAsksForTheRowsAheadOfTheScrollBeforeThoseBehind) {
    // Plain, and grouped by day (headers between the days, cells without a grid size).
    for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "grouped by day" : "plain");
    test::PrivateXdgFolders xdg;
    test::useEnglish();
    test::LibraryFolder folder;
    constexpr int kPhotos = 200;
    for (int i = 0; i < kPhotos; ++i)
        folder.addJpeg(QString("p%1.jpg").arg(i, 3, 10, QChar('0')), {.mtime = 1'600'000'000 + i / 12 * 86400 + i});
    LoggingHelper helper;
    PhotoLibrary library(folder.root());
    ThumbnailLoader thumbnails(helper.program(), 1);
    // Only the visible cells and the band here: the rest of the collection waits.
    thumbnails.setBackgroundQuiet(600'000);
    thumbnails.holdBackground();
    MainViewController grid(library, thumbnails);
    grid.setGroupByDay(grouped);
    // The choice is kept in the settings, which later tests of this process read.
    struct Ungroup {
        MainViewController& grid;
        ~Ungroup() { grid.setGroupByDay(false); }
    } ungroup{grid};
    grid.resize(400, 500);
    grid.show();
    grid.start();
    ASSERT_TRUE(test::waitFor([&] { return grid.model()->rowCount() >= kPhotos && thumbnails.outstanding() == 0; }, 60));
    // From the newest photos at the bottom up to a fifth of the way, then down to the middle:
    // each time to rows none of whose neighbours were asked for before.
    QScrollBar* bar = grid.grid()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10 * grid.grid()->height());
    {
        SCOPED_TRACE("up");
        expectScrollOrder(scrollAndWatch(grid, thumbnails, helper, bar->maximum() / 5), true);
    }
    {
        SCOPED_TRACE("down");
        expectScrollOrder(scrollAndWatch(grid, thumbnails, helper, bar->maximum() / 2), false);
    }
    EXPECT_EQ(thumbnails.backgroundRemaining(), kPhotos) << "the background still waiting for the quiet time";
    }
}

}  // namespace
