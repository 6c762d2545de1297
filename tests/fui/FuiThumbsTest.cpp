// Look thumbnails: rendered off the GUI thread at most once per id, cancellable while queued,
// cached, and delivered only to the cell that still shows their look.

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <QApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "app/fui/FuiCatalog.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiFilterLut.h"
#include "app/fui/FuiImage.h"
#include "app/fui/FuiThumbFetcher.h"
#include "app/fui/FuiWidget.h"
#include "engine/io/ZrColorProfile.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/fui/FuiTestSupport.h"

namespace {

// The looks tool with its renders counted and, when asked, held until released. Its pictures
// are one flat colour per id, so a picture tells which look it was made for.
class CountingLooks : public FuiFilterLut {
public:
    CountingLooks() : FuiFilterLut(fuiCatalogEntry("lut")) {}

    QImage thumbForId(int id) override {
        std::unique_lock lock(mMutex);
        ++mRenders[id];
        mWake.wait(lock, [&] { return !mHeld.count(id); });
        return pictureFor(id);
    }

    static QImage pictureFor(int id) {
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(QColor::fromRgb(static_cast<QRgb>(0xFF000000u | static_cast<unsigned>(id) * 2654435761u)));
        return picture;
    }
    void hold(int id) {
        std::lock_guard lock(mMutex);
        mHeld.insert(id);
    }
    void release(int id) {
        {
            std::lock_guard lock(mMutex);
            mHeld.erase(id);
        }
        mWake.notify_all();
    }
    std::map<int, int> renders() {
        std::lock_guard lock(mMutex);
        return mRenders;
    }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    std::set<int> mHeld;
    std::map<int, int> mRenders;
};

bool showsPictureOf(const FuiCellBase* cell, int id) {
    return cell->picture().pixel(0, 0) == CountingLooks::pictureFor(id).pixel(0, 0);
}

TEST(FuiThumbs, FetcherRendersAnIdOnceAndAnswersEveryCaller) {
    CountingLooks looks;
    QThreadPool pool;
    std::mutex mutex;
    std::vector<int> delivered;
    {
        FuiThumbFetcher fetcher(&pool);
        looks.hold(103);
        for (int i = 0; i < 5; ++i)
            fetcher.fetchAsync(103, &looks, [&](const QImage&) {
                std::lock_guard lock(mutex);
                delivered.push_back(103);
            });
        fetcher.waitForBookkeeping();
        looks.release(103);
        pool.waitForDone();
        fetcher.waitForBookkeeping();
        EXPECT_EQ(delivered.size(), 5u);
        EXPECT_EQ(looks.renders(), (std::map<int, int>{{103, 1}}));
        EXPECT_EQ(fetcher.cachedImage(103), CountingLooks::pictureFor(103));
        // Cached: answered without a render.
        fetcher.fetchAsync(103, &looks, [&](const QImage&) {
            std::lock_guard lock(mutex);
            delivered.push_back(103);
        });
        fetcher.waitForBookkeeping();
        EXPECT_EQ(delivered.size(), 6u);
        EXPECT_EQ(looks.renders(), (std::map<int, int>{{103, 1}}));
    }
}

// Thumbnails are shown in the display's colours, as the preview shows the photo: converted as
// Little CMS converts the same pixels (its own conversion is checked against transicc elsewhere).
TEST(FuiThumbs, FetcherConvertsThumbnailsToTheDisplaysColours) {
    CountingLooks looks;
    QThreadPool pool;
    const std::vector<uint8_t> p3 = profileFromColorCodes({12, 13, 6, true});
    FuiThumbFetcher fetcher(&pool);
    fetcher.setColorConversion(p3, {});
    fetcher.fetchAsync(7, &looks);
    pool.waitForDone();
    fetcher.waitForBookkeeping();
    cv::Mat expected(8, 8, CV_8UC4);
    QImage source = CountingLooks::pictureFor(7);
    for (int y = 0; y < 8; ++y) std::memcpy(expected.ptr(y), source.scanLine(y), 32);
    ASSERT_TRUE(convertPixels(expected, p3, {}));
    const QImage shown = fetcher.cachedImage(7);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(std::memcmp(shown.constScanLine(3), expected.ptr(3), 32), 0);
    EXPECT_NE(shown.pixel(0, 0), source.pixel(0, 0)) << "a Display P3 picture changes on an sRGB display";
}

TEST(FuiThumbs, CancelledQueuedRenderNeverRunsAndCanBeAskedAgain) {
    CountingLooks looks;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    FuiThumbFetcher fetcher(&pool);
    bool called = false;
    // 103 occupies the only thread; 101 waits in the queue and is withdrawn.
    looks.hold(103);
    fetcher.fetchAsync(103, &looks);
    fetcher.fetchAsync(101, &looks, [&](const QImage&) { called = true; });
    fetcher.waitForBookkeeping();
    fetcher.cancelFetch(101);
    fetcher.waitForBookkeeping();
    looks.release(103);
    pool.waitForDone();
    fetcher.waitForBookkeeping();
    EXPECT_EQ(looks.renders(), (std::map<int, int>{{103, 1}}));
    EXPECT_FALSE(called);
    EXPECT_TRUE(fetcher.cachedImage(101).isNull());
    // A cached id stays cached when cancelled.
    fetcher.cancelFetch(103);
    fetcher.waitForBookkeeping();
    EXPECT_FALSE(fetcher.cachedImage(103).isNull());

    fetcher.fetchAsync(101, &looks);
    fetcher.waitForBookkeeping();
    pool.waitForDone();
    fetcher.waitForBookkeeping();
    EXPECT_EQ(looks.renders(), (std::map<int, int>{{101, 1}, {103, 1}}));
}

TEST(FuiThumbs, DroppedFetcherWithdrawsItsQueueAndWaitsForItsRenders) {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    auto looks = std::make_unique<CountingLooks>();
    auto fetcher = std::make_unique<FuiThumbFetcher>(&pool);
    looks->hold(103);
    for (int id : {103, 101, 102}) fetcher->fetchAsync(id, looks.get());
    // 103 is rendering (held), 101 and 102 wait in the queue.
    ASSERT_TRUE(test::waitFor([&] { return looks->renders().count(103) == 1; }, 5));
    // The running render ends a little later, on another thread.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        looks->release(103);
    });
    fetcher.reset();
    std::map<int, int> renders = looks->renders();
    releaser.join();
    // The tool goes at once: nothing of the fetcher touches it any more.
    looks.reset();
    pool.waitForDone();
    EXPECT_EQ(renders, (std::map<int, int>{{103, 1}}));
}

class FuiLookMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
        looks.engine = &harness.engine;
        looks.delegate = &harness.delegate;
        widget = std::make_unique<FuiWidget>(harness.fui.get(), &looks);
        widget->open();
        QApplication::processEvents();
        menu = widget->menuView();
        ASSERT_TRUE(menu);
    }
    void TearDown() override {
        for (const FuiNamedId& look : FuiFilterLut::FILTERS) looks.release(look.id);
        QThreadPool::globalInstance()->waitForDone();
        if (widget) widget->fetcher()->waitForBookkeeping();
        QApplication::processEvents();
    }
    void settle() {
        for (int round = 0; round < 3; ++round) {
            QThreadPool::globalInstance()->waitForDone();
            widget->fetcher()->waitForBookkeeping();
            QApplication::processEvents();
        }
    }

    test::FuiHarness harness;
    CountingLooks looks;
    std::unique_ptr<FuiWidget> widget;
    FuiMenuView* menu = nullptr;
};

TEST_F(FuiLookMenu, FastScrollRendersNoLookTwiceAndCachedCellsShowAtOnce) {
    int end = menu->cellLeft(static_cast<int>(FuiFilterLut::FILTERS.size()) - 1);
    for (int offset = 0; offset <= end; offset += 37) {
        menu->scrollTo(offset);
        QApplication::processEvents();
    }
    settle();
    for (const auto& [id, count] : looks.renders()) EXPECT_EQ(count, 1) << "look " << id;

    // Back at the start, every cell whose look was rendered shows it without a placeholder,
    // before any event is delivered.
    menu->scrollTo(0);
    int shownAtOnce = 0;
    for (FuiCellBase* cell : menu->visibleCells()) {
        if (widget->fetcher()->cachedImage(cell->representedId).isNull()) continue;
        EXPECT_TRUE(showsPictureOf(cell, cell->representedId)) << "look " << cell->representedId;
        ++shownAtOnce;
    }
    EXPECT_GT(shownAtOnce, 0);
}

TEST_F(FuiLookMenu, AReusedCellNeverShowsAnotherLooksLateImage) {
    settle();
    FuiCellBase* first = menu->cellAt(0);
    ASSERT_TRUE(first);
    // A fresh menu position whose render is held: the cell waits with the placeholder.
    int far = static_cast<int>(FuiFilterLut::FILTERS.size()) - 1;
    int heldId = FuiFilterLut::FILTERS[static_cast<size_t>(far)].id;
    looks.hold(heldId);
    menu->scrollTo(menu->cellLeft(far));
    QApplication::processEvents();
    FuiCellBase* waiting = menu->cellAt(far);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->representedId, heldId);
    EXPECT_FALSE(showsPictureOf(waiting, heldId));
    // The cell is reused for the start of the menu before the held render ends.
    menu->scrollTo(0);
    QApplication::processEvents();
    looks.release(heldId);
    settle();
    for (FuiCellBase* cell : menu->visibleCells()) {
        EXPECT_FALSE(showsPictureOf(cell, heldId)) << "position " << cell->position;
        EXPECT_TRUE(showsPictureOf(cell, cell->representedId)) << "position " << cell->position;
    }
}

TEST(FuiLooks, ReopeningTheToolRendersFromTheCurrentEdit) {
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    test::FuiHarness harness;
    auto firstPicture = [&] {
        FuiMenuView* menu = harness.fui->openWidgetView()->menuView();
        FuiCellBase* cell = menu->cellAt(0);
        QImage placeholder = fuiPicture("thumb_placeholder");
        EXPECT_TRUE(test::waitFor([&] { return cell->picture() != placeholder; }));
        return cell->picture();
    };
    harness.tap("Looks");
    QImage before = firstPicture();
    // Square, from the photo's centre, at most the cell's picture in pixels.
    EXPECT_EQ(before.width(), before.height());
    EXPECT_LE(before.width(), FuiFilterLut::thumbnailPixels());
    harness.tap("Looks");
    harness.engine.push("flip", {{"dir", 2.0}});
    harness.delegate.requestRender();
    harness.tap("Looks");
    QImage after = firstPicture();
    // The photo is upside down in the thumbnail now: its top row is the old bottom row.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    EXPECT_EQ(after.mirrored(false, true), before);
}

}  // namespace
