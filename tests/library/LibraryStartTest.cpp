// The window over an indexed library: the grid shows the index's photos before the walk of the
// folders has ended, the bottom bar counts the headers being read (to the accessibility tree as
// well), and a photo renamed outside the program reaches the grid without its header read again.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "app/base/MainBottomBar.h"
#include "app/library/LibraryReconcile.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoLibrary.h"
#include "app/shell/NavigationController.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

// count tiny JPEGs with dates a minute apart, from the first one on, in folder "Roll".
void writeJpegs(const test::LibraryFolder& folder, int first, int count) {
    QByteArray bytes = test::jpegBytes({.exifDate = "2000:01:01 00:00:00", .width = 16, .height = 16});
    QDir().mkpath(folder.path("Roll"));
    for (int i = first; i < first + count; ++i) {
        QByteArray date = QString("2000:01:%1 %2:%3:00")
                              .arg(1 + i / 1440, 2, 10, QChar('0'))
                              .arg(i / 60 % 24, 2, 10, QChar('0'))
                              .arg(i % 60, 2, 10, QChar('0'))
                              .toLatin1();
        QByteArray dated = bytes;
        dated.replace(QByteArray("2000:01:01 00:00:00"), date);
        QFile file(folder.path(QString("Roll/IMG_%1.jpg").arg(i, 5, 10, QChar('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dated);
    }
}

QStringList gridNames(MainViewController* grid) {
    QStringList names;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        names << grid->model()->index(row).data(Qt::AccessibleTextRole).toString();
    return names;
}

class LibraryStart : public ::testing::Test {
protected:
    void SetUp() override {
        test::useEnglish();
        ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    }

    test::PrivateXdgFolders xdg;
};

TEST_F(LibraryStart, TheGridShowsTheIndexAtOnceAndCountsTheNewPhotosBeingRead) {
    constexpr int kIndexed = 1500;
    constexpr int kNew = 1200;
    test::LibraryFolder folder;
    writeJpegs(folder, 0, kIndexed);
    {
        PhotoLibrary library(folder.root(), TESSEL_BINARY);
        library.refresh();
        ASSERT_TRUE(test::waitFor([&] { return library.isLoaded() && !library.isReconciling(); }, 60));
    }
    writeJpegs(folder, kIndexed, kNew);

    auto window = std::make_unique<NavigationController>(folder.root(), TESSEL_BINARY);
    MainViewController* grid = window->grid();
    auto* bar = grid->findChild<MainBottomBar*>();
    ASSERT_TRUE(bar);
    PhotoLibrary& library = window->library();
    int rowsAtLoad = -1;
    bool reconcilingAtLoad = false;
    QObject::connect(&library, &PhotoLibrary::loaded, [&] {
        rowsAtLoad = grid->model()->rowCount();
        reconcilingAtLoad = library.isReconciling();
    });
    // What the bar shows while the headers are read.
    bool countShown = false;
    QString countText;
    QString accessibleName;
    QObject::connect(&library, &PhotoLibrary::scanProgress, [&](int done, int total) {
        if (done >= total || countShown) return;
        countShown = bar->scanLabel->isVisibleTo(bar);
        countText = bar->scanLabel->text();
        if (QAccessibleInterface* status = QAccessible::queryAccessibleInterface(bar->scanLabel))
            accessibleName = status->text(QAccessible::Name);
    });
    window->resize(800, 600);
    window->show();
    auto start = std::chrono::steady_clock::now();
    window->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(test::waitFor([&] { return library.isLoaded(); }));
    double shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(rowsAtLoad, kIndexed) << "the index's photos, all of them, at once";
    EXPECT_TRUE(reconcilingAtLoad) << "before the walk has ended";
    ASSERT_TRUE(test::waitFor([&] { return !library.isReconciling(); }, 60));
    std::printf("[ index ] grid from the index: %d photos shown after %.3f s\n", kIndexed, shown);
    EXPECT_EQ(grid->model()->rowCount(), kIndexed + kNew);
    EXPECT_EQ(gridNames(grid).back(), QString("IMG_%1.jpg").arg(kIndexed + kNew - 1, 5, 10, QChar('0')));
    EXPECT_TRUE(countShown);
    EXPECT_TRUE(countText.startsWith("Reading ")) << countText.toStdString();
    EXPECT_TRUE(countText.endsWith(QString(" of %1 photos").arg(kNew))) << countText.toStdString();
    EXPECT_EQ(accessibleName, "Library scan");
    EXPECT_FALSE(bar->scanLabel->isVisibleTo(bar)) << "gone once every header is read";

    // Renamed outside the program: the grid follows, the photo keeps its data.
    quint64 readsBefore = headerReadCount();
    QString oldest = folder.path("Roll/IMG_00000.jpg");
    ASSERT_EQ(std::rename(QFile::encodeName(oldest).constData(),
                          QFile::encodeName(folder.path("Roll/first of all.jpg")).constData()),
              0);
    ASSERT_TRUE(test::waitFor([&] { return gridNames(grid).value(0) == "first of all.jpg"; }));
    EXPECT_EQ(grid->model()->rowCount(), kIndexed + kNew);
    EXPECT_EQ(headerReadCount(), readsBefore);
}

}  // namespace
