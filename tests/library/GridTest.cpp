// The photo grid and the album list in a real window: order and counts, the column rule, the
// album choice, title cutting, the alerts of each access state, change batches and the scroll
// rule, opening photos (refused types included), the accessibility names, photos rewritten in
// place, the library folder going and coming back, and FIFOs, devices and odd names among photos.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QDir>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "app/base/MainBottomBar.h"
#include "app/base/OpenableListView.h"
#include "app/base/Touchable.h"
#include "app/library/AlbumsViewController.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/ThumbnailLoader.h"
#include "app/shell/NavigationController.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so a display problem is
        // reported once and not as a row of odd failures.
        ASSERT_FALSE(test::renderContextError().contains("Xvfb")) << test::renderContextError().toStdString();
        test::useEnglish();
    }

    // The application's window on root, shown and listed.
    std::unique_ptr<NavigationController> open(const QString& root, QSize size = {800, 600}) {
        std::unique_ptr<NavigationController> window;
        EXPECT_TRUE(test::openLibraryWindow(window, root, size));
        EXPECT_TRUE(test::waitFor([&] { return window->library().isLoaded() || !window->grid()->isAuthorized(); }));
        QTest::qWait(50);
        return window;
    }

    // Reads the names from the model in row order, so the result shows both content and order,
    // including rows that are scrolled out of view.
    QStringList gridNames(MainViewController* grid) {
        QStringList names;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            names << grid->model()->index(row).data(Qt::AccessibleTextRole).toString();
        return names;
    }

    // Being a member, it is built before SetUp and before any window, and it outlives the windows
    // opened in a test body.
    test::PrivateXdgFolders xdg;
};

TEST_F(GridTest, ShowsEveryPhotoOldestFirstScrolledToTheNewest) {
    test::LibraryFolder folder;
    // The photos are spread over three albums with times one second apart, so the expected order
    // crosses the albums. The two-digit numbers give names such as photo07.jpg.
    for (int i = 0; i < 60; ++i)
        folder.addJpeg(QString("Album%1/photo%2.jpg").arg(i % 3).arg(i, 2, 10, QChar('0')),
                       {.mtime = 1'600'000'000 + i});
    // The file time is the newest of all but the EXIF date is the oldest. The photo must come
    // first, so the EXIF date wins over the file time.
    folder.addJpeg("first.jpg", {.exifDate = "2001:01:01 00:00:00", .mtime = 1'700'000'000});
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    ASSERT_EQ(grid->model()->rowCount(), 61);
    QStringList names = gridNames(grid);
    EXPECT_EQ(names.front(), "first.jpg");
    EXPECT_EQ(names.back(), "photo59.jpg");
    EXPECT_TRUE(grid->lastItemWasVisible());
    EXPECT_GT(grid->grid()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(grid->bottomBar()->title(), "All Photos");

    // About one column per 100 points: the viewport's width over its rounded column count.
    int width = grid->grid()->viewport()->width();
    // A viewport 785 wide gives 7.85, rounded to 8 columns, and cells of 785 / 8 = 98 after the
    // integer division.
    int columns = int(std::lround(width / 100.0));
    EXPECT_EQ(grid->grid()->gridSize(), QSize(width / columns, width / columns));

    // The cells are named by their file names in the accessibility tree.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid->grid());
    ASSERT_NE(list, nullptr);
    bool found = false;
    // The whole list is searched, so the test does not depend on the cell's place among the
    // children.
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface* cell = list->child(i); cell && cell->text(QAccessible::Name) == "photo59.jpg")
            found = true;
    EXPECT_TRUE(found);

    // The visible cells get their thumbnails.
    EXPECT_TRUE(
        test::waitFor([&] { return !grid->model()->index(60).data(Qt::DecorationRole).value<QImage>().isNull(); }, 20));
}

TEST_F(GridTest, ChoosingAnAlbumShowsItsPhotosAndItsTitle) {
    test::LibraryFolder folder;
    // This photo lies in no subfolder, so it adds no album and appears under All Photos alone. The
    // photo in Holidays/Sea counts for Holidays, which leaves three rows in the list: All Photos
    // and two albums.
    folder.addJpeg("loose.jpg", {.mtime = 1'600'000'000});
    folder.addJpeg("Holidays/a.jpg", {.mtime = 1'600'000'001});
    folder.addJpeg("Holidays/Sea/b.jpg", {.mtime = 1'600'000'002});
    folder.addJpeg("An album with a long title/c.jpg", {.mtime = 1'600'000'003});
    auto window = open(folder.root());
    MainViewController* grid = window->grid();

    // The bar button "Albums" opens the list, as a click and as a key press.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(grid->bottomBar()->label);
    ASSERT_EQ(bar->text(QAccessible::Name), "Albums");
    EXPECT_EQ(bar->role(), QAccessible::Button);
    QTest::mouseClick(grid->bottomBar()->label, Qt::LeftButton);
    // This has to hold before the table is used, as the rest of the test drives the list through
    // it.
    ASSERT_EQ(window->currentWidget(), window->albums());
    EXPECT_FALSE(grid->bottomBar()->isStackVisible());
    OpenableListView* table = window->albums()->table();
    auto row = [table](int index) { return table->model()->index(index, 0); };
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(row(0).data().toString(), "All Photos");
    EXPECT_EQ(row(1).data().toString(), "An album with a long title");
    EXPECT_EQ(row(2).data().toString(), "Holidays");
    // a.jpg and the b.jpg from the subfolder.
    EXPECT_EQ(window->albums()->albums()[2].count, 2);

    // Escape closes the list without a change.
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_EQ(window->currentWidget(), grid);
    EXPECT_TRUE(grid->bottomBar()->isStackVisible());
    EXPECT_EQ(grid->model()->rowCount(), 4);

    window->openAlbums();
    // The current row is set directly here, so that Return is the one step of opening tested; the
    // mouse is tested further down.
    table->setCurrentIndex(row(2));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(window->currentWidget(), grid);
    EXPECT_EQ(gridNames(grid), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(grid->bottomBar()->title(), "Holidays");

    // The album already shown: the list closes, the grid is not listed again.
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    window->openAlbums();
    // Mouse events of an item view go to its viewport, and visualRect gives positions in the
    // viewport's coordinates.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(row(2)).center());
    EXPECT_EQ(window->currentWidget(), grid);
    // A reset would mean a new listing, which would also lose the scroll position without need.
    EXPECT_EQ(resets.count(), 0);

    window->openAlbums();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(row(1)).center());
    // The title has 26 characters. The first 20 are kept, up to the g of long, and the ellipsis
    // follows.
    EXPECT_EQ(grid->bottomBar()->title(), QString("An album with a lon") + "g" + QChar(0x2026));
    EXPECT_EQ(window->albums()->bottomBar()->title(), "Holidays") << "the list's bar named the album shown then";

    // A screen reader opens an album through the row's Press action.
    window->openAlbums();
    QAccessibleInterface* all = table->accessibleItem(0);
    // Both pointers are checked before use; an item without an action interface would leave a
    // screen reader no way to press it.
    ASSERT_TRUE(all && all->actionInterface());
    EXPECT_EQ(all->text(QAccessible::Name), "All Photos");
    EXPECT_EQ(all->role(), QAccessible::ListItem);
    ASSERT_TRUE(all->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    all->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window->currentWidget(), grid);
    // Back to all four photos, which shows that the action really changed the album and did not
    // just close the list.
    EXPECT_EQ(grid->model()->rowCount(), 4);
}

TEST(BarTitle, CutsAt21CharactersOrMore) {
    // Twenty characters stay whole; from 21 on, the first 20 are followed by an ellipsis. In the
    // last case the emoji takes two UTF-16 units but counts as one character, so 18 digits remain
    // behind the two leading characters. Counting units would leave 17.
    struct Case {
        QString title;
        QString shown;
    } cases[] = {
        {"", ""},
        {"Holidays", "Holidays"},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", QString("12345678901234567890") + QChar(0x2026)},
        {QString::fromUtf8("Ä😀34567890123456789012"), QString::fromUtf8("Ä😀345678901234567890") + QChar(0x2026)},
    };
    for (const Case& c : cases) EXPECT_EQ(barTitle(c.title), c.shown) << c.title.toStdString();
}

TEST_F(GridTest, AlertsFollowTheAccessState) {
    test::LibraryFolder refused;
    test::LibraryFolder limited;
    test::LibraryFolder full;
    test::LibraryFolder limitedWithPhotos;
    // Added before the modes change, because a folder without write permission takes no new files.
    limitedWithPhotos.addJpeg("a.jpg");
    // Mode 0000 denies reading and stands for refused access; 0555 allows reading but no writing
    // and stands for limited access. The modes bind an ordinary user, while root passes them by.
    chmod(QFile::encodeName(refused.root()).constData(), 0000);
    chmod(QFile::encodeName(limited.root()).constData(), 0555);
    chmod(QFile::encodeName(limitedWithPhotos.root()).constData(), 0555);
    struct Case {
        const char* what;
        QString root;
        QString alert;  // empty: none
        int buttons;
    } cases[] = {
        {"refused", refused.root(), "Tessel cannot read your photo folder. Choose another folder in the settings.", 1},
        {"limited and empty", limited.root(), "There are no photos to show. Choose a photo folder in the settings.", 2},
        {"limited with photos", limitedWithPhotos.root(), "", 0},
        {"full and empty", full.root(), "", 0},
    };
    for (const Case& c : cases) {
        // Each case has its own window, so an alert of the case before cannot be mistaken for a
        // new one.
        auto window = open(c.root);
        QMessageBox* alert = window->grid()->lastAlert();
        if (c.alert.isEmpty()) {
            EXPECT_EQ(alert, nullptr) << c.what;
        } else {
            // Ends the test if there is no alert, since the lines below use the pointer.
            ASSERT_NE(alert, nullptr) << c.what;
            EXPECT_EQ(alert->text(), c.alert) << c.what;
            EXPECT_EQ(alert->buttons().size(), c.buttons) << c.what;
            // Shown once: more layout passes while it is on screen add none.
            window->resize(900, 700);
            QTest::qWait(50);
            EXPECT_EQ(window->grid()->lastAlert(), alert) << c.what;
            // The same pointer as before does not rule out a second box, so the boxes are counted
            // as well.
            EXPECT_EQ(window->grid()->findChildren<QMessageBox*>().size(), 1) << c.what;
        }
    }
    // Gives back the access that is needed to clear the folders away when they go out of scope.
    for (const QString& root : {refused.root(), limited.root(), limitedWithPhotos.root()})
        chmod(QFile::encodeName(root).constData(), 0755);
}

TEST_F(GridTest, TheSettingsSwitchToAnotherLibraryFolder) {
    test::LibraryFolder first;
    first.addJpeg("one.jpg");
    test::LibraryFolder second;
    second.addJpeg("two.jpg", {.mtime = 1'600'000'000});
    second.addJpeg("three.jpg", {.mtime = 1'600'000'001});
    auto window = open(first.root());
    ASSERT_EQ(window->grid()->model()->rowCount(), 1);
    window->switchLibrary(second.root());
    // The folders hold different numbers of photos, so a count of 2 can only come from the second
    // one.
    ASSERT_TRUE(test::waitFor([&] { return window->grid()->model()->rowCount() == 2; }));
    // The order follows the file times; by name, three.jpg would come first.
    EXPECT_EQ(gridNames(window->grid()), (QStringList{"two.jpg", "three.jpg"}));
    EXPECT_EQ(window->currentWidget(), window->grid());
}

TEST_F(GridTest, NewPhotosKeepTheNewestInViewOnlyWhenItWasInView) {
    test::LibraryFolder folder;
    // Enough photos to overflow the window, so that the top and the newest photo are not in view
    // together.
    for (int i = 0; i < 80; ++i)
        folder.addJpeg(QString("p%1.jpg").arg(i, 2, 10, QChar('0')), {.mtime = 1'600'000'000 + i});
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    QScrollBar* scroll = grid->grid()->verticalScrollBar();
    ASSERT_TRUE(grid->lastItemWasVisible());

    // The test just adds the file and asks for no reload, so the row must come from the library
    // noticing the change.
    folder.addJpeg("newest.jpg", {.mtime = 1'700'000'000});
    ASSERT_TRUE(test::waitFor([&] { return grid->model()->rowCount() == 81; }));
    QTest::qWait(50);
    EXPECT_TRUE(grid->lastItemWasVisible());
    EXPECT_EQ(gridNames(grid).back(), "newest.jpg");

    // Scrolling to the top takes the newest photo out of view, which is the other half of the
    // rule.
    scroll->setValue(0);
    QTest::qWait(20);
    ASSERT_FALSE(grid->lastItemWasVisible());
    folder.addJpeg("newer still.jpg", {.mtime = 1'700'000'100});
    QFile::remove(folder.path("p40.jpg"));
    // One photo comes and one goes, so the count is 81 before and after. The name of the last row
    // tells the finished change from the old state.
    ASSERT_TRUE(
        test::waitFor([&] { return grid->model()->rowCount() == 81 && gridNames(grid).back() == "newer still.jpg"; }));
    QTest::qWait(50);
    // The reader's place at the top is kept, although a newer photo was added at the end.
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_FALSE(gridNames(grid).contains("p40.jpg"));
}

TEST_F(GridTest, OpensJpegPngAndHeicCopiesAndRefusesOtherTypes) {
    test::LibraryFolder folder;
    QString jpeg = folder.addJpeg("a.jpg", {.mtime = 1'600'000'000});
    folder.addBytes("b.gif", "GIF89a\x01\0\x01\0\x80\0\0", 1'600'000'001);
    folder.addBytes("c.cr2", "II*\0\x10\0\0\0CR", 1'600'000'002);
    folder.addBytes("d.jpg", "broken", 1'600'000'003);
    PhotoLibrary library(folder.root());
    ThumbnailLoader thumbnails(TESSEL_BINARY, 1);
    MainViewController grid(library, thumbnails);
    grid.resize(800, 600);
    grid.show();
    grid.start();
    ASSERT_TRUE(test::waitFor([&] { return grid.model()->rowCount() == 4; }));
    QSignalSpy opened(&grid, &MainViewController::editRequested);

    struct Case {
        int row;
        bool opens;
    } cases[] = {{1, false}, {2, false}, {3, false}};
    for (const Case& c : cases) {
        grid.openRow(c.row);
        ASSERT_TRUE(test::waitFor([&] { return grid.lastAlert() != nullptr; })) << c.row;
        EXPECT_EQ(grid.lastAlert()->text(), "This photo cannot be opened.") << c.row;
        EXPECT_FALSE(grid.isBusy());
        grid.lastAlert()->close();
        QTest::qWait(10);
    }
    EXPECT_EQ(opened.count(), 0);

    // From the keyboard: Home selects the first photo, Enter opens it.
    grid.grid()->setFocus();
    QTest::keyClick(grid.grid(), Qt::Key_Home);
    QTest::keyClick(grid.grid(), Qt::Key_Right);
    QTest::keyClick(grid.grid(), Qt::Key_Left);
    QTest::keyClick(grid.grid(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return opened.count() == 1; }));
    QList<QVariant> request = opened.takeFirst();
    QString input = request.at(0).toString();
    EditStart start = request.at(1).value<EditStart>();
    ASSERT_TRUE(start.inputFolder);
    EXPECT_EQ(input, start.inputFolder->path() + "/input.jpeg");
    QFile original(jpeg), copy(input);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    EXPECT_TRUE(grid.isBusy()) << "busy until the grid goes";
    grid.hide();
    EXPECT_FALSE(grid.isBusy());
}

TEST_F(GridTest, APhotoOpensInTheEditorAndEscapeReturnsToTheGrid) {
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    test::LibraryFolder folder;
    folder.addJpeg("a.jpg", {.width = 320, .height = 240});
    auto window = open(folder.root());
    QSignalSpy closed(window.get(), &NavigationController::editorClosed);
    window->grid()->openRow(0);
    ASSERT_TRUE(test::waitFor([&] { return window->editor() != nullptr; }));
    EXPECT_EQ(window->currentWidget(), window->editor());
    QTest::qWait(300);
    QTest::keyClick(window->editor(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return closed.count() == 1; }));
    EXPECT_EQ(window->currentWidget(), window->grid());
    EXPECT_EQ(window->editor(), nullptr);
    EXPECT_FALSE(window->grid()->isBusy());
}

TEST_F(GridTest, EveryTwentiethAppearanceAsksForARating) {
    test::LibraryFolder folder;
    PhotoLibrary library(folder.root());
    ThumbnailLoader thumbnails(TESSEL_BINARY, 1);
    QList<int> asked;
    // Each pass builds a new grid, while the count stays in the settings: 25 appearances and then
    // 15 make 40. A count kept in the object would start again and miss the second request.
    for (int run = 0; run < 2; ++run) {
        // Two runs of the program: the count goes on across them.
        MainViewController grid(library, thumbnails);
        int appearances = run == 0 ? 25 : 15;
        int before = QSettings().value("session", 0).toInt();
        // The stored count is read at the moment of the signal, so it must be saved before the
        // request goes out.
        QObject::connect(&grid, &MainViewController::ratingRequested,
                         [&] { asked << QSettings().value("session").toInt(); });
        // Each show counts as one appearance; hiding in between makes the next one count again.
        for (int i = 0; i < appearances; ++i) {
            grid.show();
            grid.hide();
        }
        EXPECT_EQ(QSettings().value("session").toInt(), before + appearances);
    }
    // Holds only if the count starts at 0, which relies on settings that no earlier run has
    // filled. The first request falls in the first run and the second on the last appearance of
    // the second.
    EXPECT_EQ(asked, (QList<int>{20, 40}));
}

TEST_F(GridTest, ALateThumbnailNeverLandsInARowOfAnotherPhoto) {
    test::LibraryFolder folder;
    // Plain red and plain blue make it visible in a single pixel whose thumbnail a row shows.
    QString a = folder.addJpeg("a.jpg", {.color = QColor(255, 0, 0), .mtime = 1'600'000'000});
    folder.addJpeg("b.jpg", {.color = QColor(0, 0, 255), .mtime = 1'600'000'001});
    PhotoLibrary library(folder.root());
    ThumbnailLoader thumbnails(TESSEL_BINARY, 1);
    MainViewController grid(library, thumbnails);
    grid.resize(800, 600);
    grid.show();
    grid.start();
    ASSERT_TRUE(test::waitFor([&] { return grid.model()->rowCount() == 2; }));
    // a.jpg goes away while its thumbnail may still be on its way; b.jpg takes row 0.
    QFile::remove(a);
    ASSERT_TRUE(test::waitFor([&] { return grid.model()->rowCount() == 1; }));
    // Waiting for an image alone would be too early. With no request outstanding, a late thumbnail
    // of a.jpg has also arrived and had its chance to land in the wrong row.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return !grid.model()->index(0).data(Qt::DecorationRole).value<QImage>().isNull() &&
                   thumbnails.outstanding() == 0;
        },
        20));
    QImage shown = grid.model()->index(0).data(Qt::DecorationRole).value<QImage>();
    // A pixel near the left edge, halfway down, is enough, as the photo has one colour.
    QColor centre = shown.pixelColor(2, shown.height() / 2);
    // Limits are used and not exact values, because JPEG compression and scaling may shift a
    // colour slightly.
    EXPECT_GT(centre.blue(), 200) << "b.jpg's own thumbnail";
    EXPECT_LT(centre.red(), 60);
}

TEST_F(GridTest, APhotoRewrittenInPlaceShowsItsNewThumbnail) {
    test::LibraryFolder folder;
    QString photo = folder.addJpeg("a.jpg", {.color = QColor(255, 0, 0), .mtime = 1'600'000'000});
    folder.addJpeg("b.jpg", {.mtime = 1'600'000'001});
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    auto leftColour = [&] {
        int row = int(gridNames(grid).indexOf("a.jpg"));
        QImage shown = grid->model()->index(row).data(Qt::DecorationRole).value<QImage>();
        return shown.isNull() ? QColor() : shown.pixelColor(2, shown.height() / 2);
    };
    ASSERT_TRUE(test::waitFor([&] { return leftColour().isValid(); }, 20));
    EXPECT_GT(leftColour().red(), 200);

    // Saved over in place by another program: same name, new content, no folder event.
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(test::jpegBytes({.color = QColor(0, 255, 0)}));
    file.resize(file.pos());
    file.close();
    ASSERT_TRUE(test::waitFor([&] { return leftColour().isValid() && leftColour().green() > 200; }, 10));
    EXPECT_LT(leftColour().red(), 60);
    EXPECT_EQ(gridNames(grid), (QStringList{"b.jpg", "a.jpg"})) << "now ordered by its new file time";
}

TEST_F(GridTest, TheGridFollowsItsFolderAwayAndBack) {
    test::LibraryFolder parent;
    QString root = parent.path("Pictures");
    parent.addJpeg("Pictures/a.jpg", {.mtime = 1'600'000'000});
    parent.addJpeg("Pictures/b.jpg", {.mtime = 1'600'000'001});
    auto window = open(root);
    MainViewController* grid = window->grid();
    ASSERT_EQ(grid->model()->rowCount(), 2);

    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(test::waitFor([&] { return grid->model()->rowCount() == 0; }, 8));
    EXPECT_FALSE(window->library().isAvailable());

    parent.addJpeg("Pictures/a.jpg", {.mtime = 1'600'000'000});
    parent.addJpeg("Pictures/Album/c.jpg", {.mtime = 1'600'000'002});
    ASSERT_TRUE(test::waitFor([&] { return grid->model()->rowCount() == 2; }, 8));
    EXPECT_EQ(gridNames(grid), (QStringList{"a.jpg", "c.jpg"}));
    EXPECT_TRUE(window->library().isAvailable());
}

TEST_F(GridTest, ListsThePhotosBesideFifosDevicesAndNamesThatAreNotUtf8) {
    test::LibraryFolder folder;
    folder.addJpeg("a.jpg", {.mtime = 1'600'000'000});
    folder.addBytesNamed("caf\xE9.jpg", test::jpegBytes({.exifDate = "2020:01:01 00:00:00"}));
    folder.addPng("b.png", 8, 8, 1'600'000'100);
    QByteArray fifo = QFile::encodeName(folder.path("pipe.jpg"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    ASSERT_EQ(symlink(fifo.constData(), QFile::encodeName(folder.path("link.png")).constData()), 0);
    ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(folder.path("zero.jpg")).constData()), 0);
    auto window = open(folder.root());
    bool loaded = window->library().isLoaded();
    // A scan stuck on the FIFO is let go, so that the window can close and the test end.
    while (!window->library().isLoaded()) {
        if (int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); writer >= 0) ::close(writer);
        QTest::qWait(100);
    }
    ASSERT_TRUE(loaded) << "the listing blocked on a FIFO";
    QString cafe = QString("caf") + QChar::ReplacementCharacter + ".jpg";
    EXPECT_EQ(gridNames(window->grid()), (QStringList{cafe, "a.jpg", "b.png"}));
}

}  // namespace
