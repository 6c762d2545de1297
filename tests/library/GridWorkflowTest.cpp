// The grid as a desktop user works through a library, in a real window: several photos selected
// by modifiers, keys and a dragged band (none of which opens a photo), the grid's accessible
// description counting them in English and German; ratings and rejections by key written to
// sidecars that Exiv2 reads back, shown on the cells, and a sidecar that cannot be trusted
// reported and left alone; the order by name or date, the search by file name, the day headers;
// and the library's changes landing in the right rows while the grid is sorted, searched or
// grouped; a search that matches nothing is not taken for an empty library.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "app/base/MainTopBar.h"
#include "app/base/Translations.h"
#include "app/library/GridCellDelegate.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/RatingSidecar.h"
#include "app/shell/NavigationController.h"
#include "engine/io/ZrPropertyBlocks.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

class GridWorkflow : public test::GridWindowTest {
protected:

    static QStringList names(MainViewController* grid) {
        QStringList rows;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            rows << grid->model()->index(row).data(Qt::DisplayRole).toString();
        return rows;
    }

    static QStringList selectedNames(MainViewController* grid) {
        QStringList rows;
        for (const Photo& photo : grid->selectedPhotos()) rows << photo.displayName();
        return rows;
    }

    // The grid's context-menu entry of that text.
    static QAction* action(MainViewController* grid, const QString& text) {
        for (QAction* entry : grid->grid()->actions())
            if (entry->text() == text) return entry;
        ADD_FAILURE() << "no entry " << text.toStdString();
        return nullptr;
    }

    static QString description(MainViewController* grid) {
        return QAccessible::queryAccessibleInterface(grid->grid())->text(QAccessible::Description);
    }

    static QPoint centre(MainViewController* grid, int row) {
        return grid->grid()->visualRect(grid->model()->index(row)).center();
    }

    // The row alone selected and current, whatever modifiers an earlier click left the application with.
    static void makeCurrent(MainViewController* grid, int row) {
        grid->grid()->selectionModel()->setCurrentIndex(grid->model()->index(row), QItemSelectionModel::ClearAndSelect);
    }

    static void click(MainViewController* grid, int row, Qt::KeyboardModifiers modifiers = {}) {
        grid->grid()->scrollTo(grid->model()->index(row));
        QTest::mouseClick(grid->grid()->viewport(), Qt::LeftButton, modifiers, centre(grid, row));
    }

    static std::string sidecarRating(const QString& photo) {
        zr::io::initialiseExiv2();
        QFile file(photo + ".xmp");
        if (!file.open(QIODevice::ReadOnly)) return "(no sidecar)";
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, file.readAll().toStdString()) != 0) return "(not XMP)";
        auto found = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Rating"));
        return found == xmp.end() ? "(none)" : found->toString();
    }

    test::PrivateXdgFolders xdg;
};

TEST_F(GridWorkflow, ModifiersKeysAndABandSelectSeveralWithoutOpeningAndTheDescriptionCountsThem) {
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    test::LibraryFolder folder;
    for (int i = 0; i < 24; ++i)
        folder.addJpeg(QString("p%1.jpg").arg(i, 2, 10, QChar('0')), {.mtime = 1'600'000'000 + i});
    auto window = open(folder.root(), {900, 700});
    MainViewController* grid = window->grid();
    ASSERT_EQ(grid->model()->rowCount(), 24);
    QSignalSpy opened(grid, &MainViewController::editRequested);
    grid->grid()->setFocus();

    QTest::keyClick(grid->grid(), Qt::Key_Escape);
    EXPECT_TRUE(selectedNames(grid) == QStringList{"p23.jpg"}) << "nothing selected: the current photo";
    EXPECT_EQ(description(grid), "0 photos selected");
    EXPECT_EQ(window->currentWidget(), grid) << "Escape with a selection to clear stays on the grid";

    click(grid, 2, Qt::ControlModifier);
    EXPECT_EQ(description(grid), "1 photo selected");
    click(grid, 4, Qt::ControlModifier);
    click(grid, 9, Qt::ControlModifier);
    EXPECT_EQ(selectedNames(grid), (QStringList{"p02.jpg", "p04.jpg", "p09.jpg"}));
    EXPECT_EQ(description(grid), "3 photos selected");
    click(grid, 4, Qt::ControlModifier);
    EXPECT_EQ(selectedNames(grid), (QStringList{"p02.jpg", "p09.jpg"})) << "Ctrl-click takes one back";

    // Shift-click: the range from the last click (row 4) to here, beside what was selected.
    click(grid, 12, Qt::ShiftModifier);
    QStringList range{"p02.jpg"};
    for (int row = 4; row <= 12; ++row) range << QString("p%1.jpg").arg(row, 2, 10, QChar('0'));
    EXPECT_EQ(selectedNames(grid), range);
    QTest::keyClick(grid->grid(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selectedNames(grid), range << "p13.jpg");
    EXPECT_EQ(description(grid), "11 photos selected");

    QTest::keyClick(grid->grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedNames(grid).size(), 24);
    EXPECT_EQ(selectedNames(grid), names(grid)) << "in the grid's order";
    EXPECT_EQ(description(grid), "24 photos selected");
    QTest::keyClick(grid->grid(), Qt::Key_Escape);
    EXPECT_EQ(description(grid), "0 photos selected");

    // A band dragged from one cell to another selects every cell it touches.
    grid->grid()->scrollToTop();
    QPoint from = centre(grid, 1);
    QPoint to = centre(grid, 12);
    QWidget* viewport = grid->grid()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 8; ++step) {
        QPoint at = from + (to - from) * step / 8;
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QRect band = QRect(from, to).normalized();
    QStringList touched;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->grid()->visualRect(grid->model()->index(row)).intersects(band)) touched << names(grid)[row];
    EXPECT_GT(touched.size(), 2);
    EXPECT_EQ(selectedNames(grid), touched);
    EXPECT_EQ(opened.count(), 0) << "no selecting gesture opened a photo";

    // The plural forms in German as well.
    struct Case {
        int count;
        const char* english;
        const char* german;
    } cases[] = {{0, "0 photos selected", "0 Fotos ausgewählt"},
                 {1, "1 photo selected", "1 Foto ausgewählt"},
                 {3, "3 photos selected", "3 Fotos ausgewählt"}};
    for (const Case& c : cases) {
        installTranslations(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(qtTrId("grid_selected_count", c.count), c.german);
        test::useEnglish();
        EXPECT_EQ(qtTrId("grid_selected_count", c.count), c.english);
    }

    // Assistive technology's Press still opens a photo after a Ctrl-click.
    click(grid, 5, Qt::ControlModifier);
    QTest::qWait(20);
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(grid->grid())->child(5);
    ASSERT_NE(cell, nullptr);
    cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(test::waitFor([&] { return opened.count() == 1; }, 10));
}

TEST_F(GridWorkflow, RatingKeysWriteSidecarsThatExiv2ReadsAndTheCellsShowThem) {
    test::LibraryFolder folder;
    QStringList photos;
    for (int i = 0; i < 6; ++i)
        photos << folder.addJpeg(QString("r%1.jpg").arg(i), {.mtime = 1'600'000'000 + i});
    // Rated by another tool before the grid opened: read lazily, off the GUI thread.
    QFile other(photos[0] + ".xmp");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">)"
                R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                R"(<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="5" xmp:Label="Red"/>)"
                R"(</rdf:RDF></x:xmpmeta>)");
    other.close();
    QByteArray photoBytes = [&] {
        QFile file(photos[1]);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    PhotoGridModel* model = grid->model();
    ASSERT_EQ(model->rowCount(), 6);
    auto ratingOf = [&](int row) { return model->index(row).data(PhotoGridModel::RatingRole).toInt(); };
    ASSERT_TRUE(test::waitFor([&] { return ratingOf(0) == 5; }));
    EXPECT_TRUE(model->index(0).data(Qt::AccessibleDescriptionRole).toString().endsWith("5 stars"));

    grid->grid()->setFocus();
    makeCurrent(grid, 1);
    QTest::keyClick(grid->grid(), Qt::Key_4);
    // Ctrl-click keeps row 1 and adds 2 and 3.
    click(grid, 2, Qt::ControlModifier);
    click(grid, 3, Qt::ControlModifier);
    EXPECT_EQ(grid->selectedPhotos().size(), 3u);
    QTest::keyClick(grid->grid(), Qt::Key_2);
    grid->waitForRatings();
    EXPECT_EQ(sidecarRating(photos[1]), "2");
    EXPECT_EQ(sidecarRating(photos[2]), "2");
    EXPECT_EQ(sidecarRating(photos[3]), "2");
    EXPECT_EQ(sidecarRating(photos[4]), "(no sidecar)");
    EXPECT_EQ(ratingOf(2), 2);
    QAccessibleInterface* rated = QAccessible::queryAccessibleInterface(grid->grid())->child(2);
    ASSERT_NE(rated, nullptr);
    QString said = rated->text(QAccessible::Description);
    EXPECT_TRUE(said.endsWith("2 stars")) << said.toStdString();

    // X rejects the selection, and again takes the rejection back.
    QTest::keyClick(grid->grid(), Qt::Key_X);
    grid->waitForRatings();
    EXPECT_EQ(sidecarRating(photos[2]), "-1");
    EXPECT_EQ(ratingOf(3), kRejected);
    EXPECT_TRUE(model->index(3).data(Qt::AccessibleDescriptionRole).toString().endsWith("Rejected"));
    QTest::keyClick(grid->grid(), Qt::Key_X);
    grid->waitForRatings();
    EXPECT_EQ(sidecarRating(photos[3]), "0");

    // The other tool's label stays beside the new rating; the photos themselves are not written.
    QTest::keyClick(grid->grid(), Qt::Key_Escape);
    makeCurrent(grid, 0);
    QTest::keyClick(grid->grid(), Qt::Key_Escape);
    QTest::keyClick(grid->grid(), Qt::Key_1);
    grid->waitForRatings();
    EXPECT_EQ(sidecarRating(photos[0]), "1");
    QFile kept(photos[0] + ".xmp");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("Red"));
    QFile photo(photos[1]);
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), photoBytes);
    EXPECT_EQ(grid->model()->rowCount(), 6) << "sidecars are not photos";

    // The cell draws its stars: the first star's centre has the star colour (the colour the
    // delegate paints, within the thumbnail's blending at its edge: 40 per channel).
    makeCurrent(grid, 5);
    QTest::keyClick(grid->grid(), Qt::Key_Escape);
    QTest::keyClick(grid->grid(), Qt::Key_3);
    grid->waitForRatings();
    QTest::qWait(50);
    QRect cell = grid->grid()->visualRect(model->index(5));
    QRect area = cell.adjusted(GridCellDelegate::kInset, GridCellDelegate::kInset, -GridCellDelegate::kInset,
                               -GridCellDelegate::kInset);
    QRect strip = GridCellDelegate::ratingRect(area);
    QImage shot = grid->grid()->viewport()->grab().toImage();
    qreal ratio = shot.devicePixelRatio();
    auto colourAt = [&](QPoint at) { return shot.pixelColor((QPointF(at) * ratio).toPoint()); };
    for (int star = 0; star < 3; ++star) {
        QColor inside = colourAt(QPoint(strip.left() + star * strip.height() + strip.height() / 2, strip.center().y()));
        EXPECT_NEAR(inside.red(), 255, 40) << star;
        EXPECT_NEAR(inside.green(), 210, 40) << star;
        EXPECT_NEAR(inside.blue(), 60, 40) << star;
    }
    QColor fourth = colourAt(QPoint(strip.left() + 3 * strip.height() + strip.height() / 2, strip.center().y()));
    EXPECT_GT(std::abs(fourth.green() - 210) + std::abs(fourth.blue() - 60), 60) << "three stars, not four";
}

TEST_F(GridWorkflow, AnUntrustedSidecarIsReportedAndLeftAsItIs) {
    test::LibraryFolder folder;
    QString fifoPhoto = folder.addJpeg("fifo.jpg", {.mtime = 1'600'000'000});
    QString corruptPhoto = folder.addJpeg("corrupt.jpg", {.mtime = 1'600'000'001});
    QString fine = folder.addJpeg("fine.jpg", {.mtime = 1'600'000'002});
    ASSERT_EQ(::mkfifo((fifoPhoto + ".xmp").toLocal8Bit().constData(), 0600), 0);
    QFile corrupt(corruptPhoto + ".xmp");
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("<x:xmpmeta><rdf:RDF><broken");
    corrupt.close();
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    ASSERT_EQ(grid->model()->rowCount(), 3);
    grid->grid()->setFocus();
    QTest::keyClick(grid->grid(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(grid->grid(), Qt::Key_5);
    grid->waitForRatings();
    ASSERT_TRUE(test::waitFor([&] { return grid->lastAlert() != nullptr; }, 5));
    EXPECT_TRUE(grid->lastAlert()->text().startsWith("The rating of ")) << grid->lastAlert()->text().toStdString();
    grid->lastAlert()->close();
    struct stat status {};
    ASSERT_EQ(::lstat((fifoPhoto + ".xmp").toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "still the FIFO";
    ASSERT_TRUE(corrupt.open(QIODevice::ReadOnly));
    EXPECT_EQ(corrupt.readAll(), "<x:xmpmeta><rdf:RDF><broken");
    EXPECT_EQ(sidecarRating(fine), "5") << "the others are rated all the same";
    // The cells show what the sidecars still say.
    EXPECT_EQ(grid->model()->index(grid->model()->rowOf(fifoPhoto)).data(PhotoGridModel::RatingRole).toInt(),
              kUnrated);
}

TEST_F(GridWorkflow, OrderByNameOrDateSearchAndDayHeaders) {
    test::LibraryFolder folder;
    folder.addJpeg("harbour.jpg", {.exifDate = "2021:06:01 09:00:00"});
    folder.addJpeg("Seaside.jpg", {.exifDate = "2021:06:01 18:00:00"});
    folder.addJpeg("anchor.jpg", {.exifDate = "2021:06:03 12:00:00"});
    folder.addJpeg("CHELSEA.jpg", {.exifDate = "2021:06:05 08:00:00"});
    folder.addJpeg("boats.jpg", {.exifDate = "2021:06:05 10:00:00"});
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    PhotoGridModel* model = grid->model();
    const QStringList byDate{"harbour.jpg", "Seaside.jpg", "anchor.jpg", "CHELSEA.jpg", "boats.jpg"};
    EXPECT_EQ(names(grid), byDate);

    // By name, in any case; kept in the settings.
    QStringList byName = byDate;
    std::sort(byName.begin(), byName.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    makeCurrent(grid, 1);
    EXPECT_EQ(grid->grid()->contextMenuPolicy(), Qt::ActionsContextMenu);
    action(grid, "Sort by Name")->trigger();
    EXPECT_EQ(names(grid), byName);
    EXPECT_EQ(QSettings().value("grid/sort").toString(), "name");
    EXPECT_EQ(grid->selectedPhotos().front().displayName(), "Seaside.jpg") << "the current photo stays";

    // Ctrl+F goes to the search; typing filters once the keys pause; Escape clears, then leaves.
    grid->grid()->setFocus();
    QTest::keyClick(grid->grid(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit* search = grid->topBar()->search;
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == search; }, 2));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(search)->text(QAccessible::Name), "Search file names");
    QTest::keyClicks(search, "SEA");
    QStringList matching;
    for (const QString& name : byName)
        if (name.contains("sea", Qt::CaseInsensitive)) matching << name;
    ASSERT_EQ(matching, (QStringList{"CHELSEA.jpg", "Seaside.jpg"}));
    ASSERT_TRUE(test::waitFor([&] { return names(grid) == matching; }, 2)) << names(grid).join(",").toStdString();
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return names(grid) == byName; }, 2));
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), grid->grid());

    // By day: a header with the date before each day's photos, on a line of its own.
    action(grid, "Sort by Date")->trigger();
    EXPECT_TRUE(action(grid, "Sort by Date")->isChecked());
    EXPECT_FALSE(action(grid, "Sort by Name")->isChecked());
    action(grid, "Group by Day")->trigger();
    EXPECT_TRUE(QSettings().value("grid/groupByDay").toBool());
    QLocale locale;
    auto day = [&](int d) { return locale.toString(QDate(2021, 6, d), QLocale::LongFormat); };
    EXPECT_EQ(names(grid), (QStringList{day(1), "harbour.jpg", "Seaside.jpg", day(3), "anchor.jpg", day(5),
                                        "CHELSEA.jpg", "boats.jpg"}));
    QTest::qWait(50);
    int viewportWidth = grid->grid()->viewport()->width();
    for (int row : {0, 3, 5}) {
        QModelIndex header = model->index(row);
        EXPECT_TRUE(header.data(PhotoGridModel::HeaderRole).toBool());
        EXPECT_EQ(model->photoAt(row), nullptr);
        EXPECT_EQ(header.flags() & Qt::ItemIsSelectable, 0);
        QRect rect = grid->grid()->visualRect(header);
        EXPECT_EQ(rect.left(), 0) << row;
        EXPECT_GE(rect.width(), viewportWidth - 1) << row;
        QRect next = grid->grid()->visualRect(model->index(row + 1));
        EXPECT_EQ(next.left(), 0) << "the day's first photo starts a line";
        EXPECT_GE(next.top(), rect.bottom()) << row;
    }
    grid->grid()->setFocus();
    QTest::keyClick(grid->grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->selectedPhotos().size(), 5u) << "headers are not selected";
    EXPECT_EQ(description(grid), "5 photos selected");
    // The arrows pass over a header: from the first day's last photo to the next day's first.
    makeCurrent(grid, 2);
    QTest::keyClick(grid->grid(), Qt::Key_Right);
    EXPECT_EQ(grid->grid()->currentIndex().row(), 4);
    grid->setGroupByDay(false);
    EXPECT_EQ(names(grid), byDate);

    // The order and the grouping are there again in the next window.
    grid->setSort(GridSort::name);
    grid->setGroupByDay(true);
    window.reset();
    window = open(folder.root());
    EXPECT_EQ(window->grid()->model()->sort(), GridSort::name);
    EXPECT_TRUE(window->grid()->model()->groupsByDay());
    EXPECT_TRUE(action(window->grid(), "Group by Day")->isChecked());
    EXPECT_EQ(window->grid()->model()->rowCount(), 8);
}

TEST_F(GridWorkflow, LibraryChangesLandInTheRightRowsWhileSortedSearchedOrGrouped) {
    test::LibraryFolder folder;
    folder.addJpeg("keep-delta.jpg", {.exifDate = "2021:01:01 10:00:00"});
    folder.addJpeg("keep-alpha.jpg", {.exifDate = "2021:01:02 10:00:00"});
    QString goes = folder.addJpeg("keep-charlie.jpg", {.exifDate = "2021:01:03 10:00:00"});
    folder.addJpeg("other.jpg", {.exifDate = "2021:01:04 10:00:00"});
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    PhotoGridModel* model = grid->model();
    grid->setSort(GridSort::name);
    grid->setSearchText("KEEP");
    EXPECT_EQ(names(grid), (QStringList{"keep-alpha.jpg", "keep-charlie.jpg", "keep-delta.jpg"}));
    grid->grid()->setFocus();
    QTest::keyClick(grid->grid(), Qt::Key_Escape);
    makeCurrent(grid, 2);
    QPersistentModelIndex delta = model->index(2);

    struct Step {
        std::function<void()> change;
        QStringList byName;  // the searched photos by name afterwards
    } steps[] = {
        {[&] {
             folder.addJpeg("keep-bravo.jpg", {.exifDate = "2022:01:01 10:00:00"});
             folder.addJpeg("other-keeper.jpg", {.exifDate = "2020:01:01 10:00:00"});
             folder.addJpeg("dropped.jpg", {.exifDate = "2019:01:01 10:00:00"});
         },
         {"keep-alpha.jpg", "keep-bravo.jpg", "keep-charlie.jpg", "keep-delta.jpg", "other-keeper.jpg"}},
        {[&] { QFile::remove(goes); }, {"keep-alpha.jpg", "keep-bravo.jpg", "keep-delta.jpg", "other-keeper.jpg"}},
    };
    for (const Step& step : steps) {
        QSignalSpy changes(&window->library(), &PhotoLibrary::changed);
        step.change();
        ASSERT_TRUE(test::waitFor([&] { return changes.count() > 0 && names(grid) == step.byName; }, 10))
            << names(grid).join(",").toStdString();
        EXPECT_EQ(delta.data().toString(), "keep-delta.jpg") << "the selection stays on its photo";
        EXPECT_EQ(grid->selectedPhotos().front().displayName(), "keep-delta.jpg");
        for (int row = 0; row < model->rowCount(); ++row)
            EXPECT_EQ(model->rowOf(model->photoAt(row)->path), row);
    }

    // Grouped by day and searched: a new day gets its header, a day that empties loses it.
    grid->setSort(GridSort::date);
    grid->setGroupByDay(true);
    QLocale locale;
    auto day = [&](int y, int m, int d) { return locale.toString(QDate(y, m, d), QLocale::LongFormat); };
    EXPECT_EQ(names(grid), (QStringList{day(2020, 1, 1), "other-keeper.jpg", day(2021, 1, 1), "keep-delta.jpg",
                                        day(2021, 1, 2), "keep-alpha.jpg", day(2022, 1, 1), "keep-bravo.jpg"}));
    QSignalSpy changes(&window->library(), &PhotoLibrary::changed);
    folder.addJpeg("keep-echo.jpg", {.exifDate = "2021:01:01 23:00:00"});
    folder.addJpeg("keep-foxtrot.jpg", {.exifDate = "2021:03:01 10:00:00"});
    QFile::remove(folder.path("keep-alpha.jpg"));
    QStringList expected{day(2020, 1, 1), "other-keeper.jpg", day(2021, 1, 1), "keep-delta.jpg", "keep-echo.jpg",
                         day(2021, 3, 1), "keep-foxtrot.jpg", day(2022, 1, 1), "keep-bravo.jpg"};
    ASSERT_TRUE(test::waitFor([&] { return names(grid) == expected; }, 10)) << names(grid).join(",").toStdString();

    // A batch whose rows are not those of the listing the grid holds is taken as a new listing.
    LibraryChange stale;
    stale.removed = {40};
    stale.inserted = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    model->apply(stale);
    EXPECT_EQ(names(grid), expected);
}

TEST_F(GridWorkflow, ASearchThatMatchesNothingIsNoEmptyLibrary) {
    test::LibraryFolder folder;
    folder.addJpeg("Holidays/a.jpg", {.mtime = 1'600'000'000});
    folder.addJpeg("Work/b.jpg", {.mtime = 1'600'000'001});
    chmod(QFile::encodeName(folder.root()).constData(), 0555);  // limited access: saves go elsewhere
    auto window = open(folder.root());
    MainViewController* grid = window->grid();
    ASSERT_EQ(window->library().access(), LibraryAccess::limited);
    grid->setSearchText("nothing like it");
    EXPECT_EQ(grid->model()->rowCount(), 0);
    grid->albumSelected("Work");
    EXPECT_EQ(grid->lastAlert(), nullptr) << "no \"no photos\" alert while the album has photos";
    grid->setSearchText("");
    EXPECT_EQ(names(grid), QStringList{"b.jpg"});
    chmod(QFile::encodeName(folder.root()).constData(), 0755);
}

}  // namespace
