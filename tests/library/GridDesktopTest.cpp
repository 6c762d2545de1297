// The grid and the saved screen as a desktop user drives them, with keys and the mouse through
// the window: a saved edit named after its original, its file and folder on the saved screen, the
// new photo selected back in the grid with the edited-copy badge; tooltips with name, date and
// size; the thumbnail size by Ctrl and the wheel or Ctrl+plus/minus, and the names under the cells,
// both kept in the settings; Back returning to the grid where it was.

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "app/base/Dlg.h"
#include "app/base/OpenableListView.h"
#include "app/edit/EditViewController.h"
#include "app/library/GridCellDelegate.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/SavedViewController.h"
#include "app/shell/NavigationController.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

class GridDesktop : public test::GridWindowTest {
protected:

    static int rowNamed(MainViewController* grid, const QString& name) {
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row).data(Qt::DisplayRole).toString() == name) return row;
        return -1;
    }

    static bool cellVisible(MainViewController* grid, int row) {
        QRect cell = grid->grid()->visualRect(grid->model()->index(row));
        return cell.isValid() && grid->grid()->viewport()->rect().contains(cell.center());
    }

    // Without a window manager nothing gives the window back its activation once the editor's
    // surface has been made; a user's click would.
    static void saveByKeys(NavigationController* window) {
        EXPECT_TRUE(test::activate(window));
        window->editor()->previewView()->setFocus();
        QTest::keyClick(window->editor()->previewView(), Qt::Key_S, Qt::ControlModifier);
    }

    test::PrivateXdgFolders xdg;
};

TEST_F(GridDesktop, ASavedEditIsNamedAfterItsOriginalShownWithItsFolderAndSelectedBackInTheGrid) {
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    test::LibraryFolder folder;
    folder.addJpeg("DSCN0021.JPG", {.exifDate = "2001:01:01 00:00:00", .width = 64, .height = 48});
    for (int i = 0; i < 40; ++i)
        folder.addJpeg(QString("later%1.jpg").arg(i, 2, 10, QChar('0')), {.mtime = 1'700'000'000 + i});
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    ASSERT_EQ(grid->model()->rowCount(), 41);

    // Home goes to the oldest photo, Enter opens it, Ctrl+S saves it.
    QTest::keyClick(grid->grid(), Qt::Key_Home);
    ASSERT_EQ(grid->grid()->currentIndex().row(), 0);
    QTest::keyClick(grid->grid(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return window->editor() && window->editor()->isReady(); }, 15));
    saveByKeys(window.get());
    ASSERT_TRUE(test::waitFor([&] { return window->currentWidget() == window->saved(); }, 15))
        << (window->editor() && window->editor()->dialog() ? window->editor()->dialog()->accessibleName().toStdString() : "")
        << " focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

    SavedViewController* saved = window->saved();
    const QString albumFolder = folder.path("Tessel");
    EXPECT_EQ(saved->path(), albumFolder + "/DSCN0021-edit.JPG") << "named after the original, its extension kept";
    EXPECT_EQ(saved->location->accessibleName(), "DSCN0021-edit.JPG in " + albumFolder);
    EXPECT_TRUE(saved->location->isVisible());
    EXPECT_TRUE(saved->showFolderButton->isVisible());
    EXPECT_EQ(saved->showFolderButton->accessibleName(), "Show in Folder");
    EXPECT_TRUE(saved->rect().contains(saved->showFolderButton->geometry().translated(
        saved->showFolderButton->parentWidget()->pos())));

    // Escape is done: the grid, on the new photo, which says it is an edited copy.
    QTest::keyClick(saved, Qt::Key_Escape);
    ASSERT_EQ(window->currentWidget(), grid);
    ASSERT_TRUE(test::waitFor([&] { return rowNamed(grid, "DSCN0021-edit.JPG") >= 0; }, 10)) << "listed";
    int row = rowNamed(grid, "DSCN0021-edit.JPG");
    ASSERT_TRUE(test::waitFor([&] { return grid->grid()->currentIndex().row() == row; }, 5)) << "selected";
    EXPECT_TRUE(cellVisible(grid, row)) << "scrolled into view";
    QModelIndex copy = grid->model()->index(row);
    ASSERT_TRUE(test::waitFor([&] { return copy.data(PhotoGridModel::EditedRole).toBool(); }, 5)) << "badge";
    EXPECT_TRUE(copy.data(Qt::AccessibleDescriptionRole).toString().startsWith("Edited copy, DSCN0021-edit.JPG"));
    // What a screen reader hears of the cell, and the badge painted in its corner.
    QAccessibleInterface* item = static_cast<OpenableListView*>(grid->grid())->accessibleItem(row);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->text(QAccessible::Description).startsWith("Edited copy")) << item->text(QAccessible::Description).toStdString();
    QTest::qWait(100);
    QImage shot = grid->grid()->viewport()->grab().toImage();
    QRect cell = grid->grid()->visualRect(copy).adjusted(GridCellDelegate::kInset, GridCellDelegate::kInset,
                                                          -GridCellDelegate::kInset, -GridCellDelegate::kInset);
    QRect badge = GridCellDelegate::badgeRect(cell);
    double scale = double(shot.width()) / grid->grid()->viewport()->width();
    // Inside the disc, off the stroke across it.
    QColor mark = shot.pixelColor(int((badge.left() + badge.width() * 0.25) * scale), int((badge.top() + badge.height() * 0.5) * scale));
    EXPECT_GT(mark.red(), 200);
    EXPECT_LT(mark.green(), 120) << "the accent's red, not the photo's orange";
    QModelIndex original = grid->model()->index(rowNamed(grid, "DSCN0021.JPG"));
    QTest::qWait(300);
    EXPECT_FALSE(original.data(PhotoGridModel::EditedRole).toBool());
    EXPECT_FALSE(original.data(Qt::AccessibleDescriptionRole).toString().contains("Edited"));

    // A second save of the same original takes the next free name.
    QTest::keyClick(grid->grid(), Qt::Key_Home);
    QTest::keyClick(grid->grid(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return window->editor() && window->editor()->isReady(); }, 15));
    saveByKeys(window.get());
    ASSERT_TRUE(test::waitFor([&] { return window->currentWidget() == window->saved(); }, 15));
    EXPECT_EQ(saved->path(), albumFolder + "/DSCN0021-edit-2.JPG");
}

TEST_F(GridDesktop, APhotoToRevealIsSelectedAndScrolledToOnceItIsListed) {
    test::LibraryFolder folder;
    for (int i = 0; i < 60; ++i)
        folder.addJpeg(QString("p%1.jpg").arg(i, 2, 10, QChar('0')), {.mtime = 1'700'000'000 + i});
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    ASSERT_EQ(grid->model()->rowCount(), 60);
    ASSERT_GT(grid->grid()->verticalScrollBar()->value(), 0) << "at the newest, the oldest out of view";
    // Taken long ago: it is listed first, far above what the grid shows.
    QString old = folder.addJpeg("Tessel/old-edit.jpg", {.exifDate = "1999:01:01 00:00:00"});
    grid->revealPhoto(old);
    ASSERT_TRUE(test::waitFor([&] { return grid->grid()->currentIndex().row() == 0; }, 10));
    EXPECT_EQ(grid->model()->photoAt(0)->path, old);
    EXPECT_TRUE(cellVisible(grid, 0));
}

TEST_F(GridDesktop, TooltipsNameTheFileDateAndSize) {
    test::LibraryFolder folder;
    QString photo = folder.addJpeg("Trip/beach.jpg", {.exifDate = "2020:05:01 10:00:00"});
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    ASSERT_EQ(grid->model()->rowCount(), 1);
    QModelIndex index = grid->model()->index(0);
    QString tip = index.data(Qt::ToolTipRole).toString();
    QStringList lines = tip.split('\n');
    ASSERT_EQ(lines.size(), 3) << tip.toStdString();
    EXPECT_EQ(lines[0], "beach.jpg");
    EXPECT_TRUE(lines[1].contains("2020")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QLocale().formattedDataSize(QFileInfo(photo).size()));
    EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), lines.join(", "));

    // What the mouse finds: the tooltip event over the cell shows the same text.
    QRect cell = grid->grid()->visualRect(index);
    QHelpEvent help(QEvent::ToolTip, cell.center(), grid->grid()->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid->grid()->viewport(), &help);
    EXPECT_TRUE(test::waitFor([] { return QToolTip::isVisible(); }, 3));
    EXPECT_EQ(QToolTip::text(), tip);
}

TEST_F(GridDesktop, CtrlWithWheelOrPlusMinusSizesTheThumbnailsWithinBoundsAndTheSizeIsKept) {
    test::LibraryFolder folder;
    for (int i = 0; i < 30; ++i) folder.addJpeg(QString("p%1.jpg").arg(i), {.mtime = 1'600'000'000 + i});
    int widthBefore = 0;
    int kept = 0;
    {
        auto window = open(folder.root());
        MainViewController* grid = window->grid();
        QListView* view = grid->grid();
        widthBefore = view->gridSize().width();
        QPoint centre = view->viewport()->rect().center();
        // A wheel notch up with Ctrl: larger cells.
        QWheelEvent up(centre, view->viewport()->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &up);
        EXPECT_GT(view->gridSize().width(), widthBefore);
        EXPECT_GT(grid->cellPoints(), 100);
        // Ctrl+minus twice: smaller than at first.
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_LT(view->gridSize().width(), widthBefore);
        // Bounded either way.
        for (int i = 0; i < 20; ++i) QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(grid->cellPoints(), MainViewController::kMinCellPoints);
        for (int i = 0; i < 20; ++i) QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(grid->cellPoints(), MainViewController::kMaxCellPoints);
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        kept = grid->cellPoints();
    }
    auto again = open(folder.root());
    EXPECT_EQ(again->grid()->cellPoints(), kept) << "kept in the settings";
}

TEST_F(GridDesktop, FileNamesUnderTheCellsAreAToggleKeptInTheSettings) {
    test::LibraryFolder folder;
    folder.addJpeg("named.jpg");
    {
        auto window = open(folder.root());
        MainViewController* grid = window->grid();
        QListView* view = grid->grid();
        EXPECT_FALSE(grid->showsNames());
        QSize square = view->gridSize();
        EXPECT_EQ(square.width(), square.height());
        // The context menu offers the toggle, and Ctrl+Shift+N is its key.
        QAction* toggle = grid->showNamesAction();
        EXPECT_TRUE(view->actions().contains(toggle));
        EXPECT_EQ(toggle->text(), "Show File Names");
        QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(grid->showsNames());
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_GT(view->gridSize().height(), square.height()) << "a line for the name";
        // The name is painted under the thumbnail: white text in the cell's bottom band.
        QTest::qWait(100);
        QImage shot = view->viewport()->grab().toImage();
        QRect cell = view->visualRect(grid->model()->index(0));
        int whites = 0;
        for (int y = cell.bottom() - grid->fontMetrics().height(); y < cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.right(); ++x)
                if (qGray(shot.pixel(shot.width() * x / view->viewport()->width(),
                                     shot.height() * y / view->viewport()->height())) > 200)
                    ++whites;
        EXPECT_GT(whites, 10) << "the name's letters";
    }
    auto again = open(folder.root());
    EXPECT_TRUE(again->grid()->showsNames()) << "kept in the settings";
    QTest::keyClick(again->grid()->grid(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(again->grid()->showsNames());
}

}  // namespace
