// Raw and JPEG files of one shot fold into one photo: the raw file, marked; everything else stays
// as it was, in its order. In a library, the fold follows the files.
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <QTest>

#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/shell/NavigationController.h"
#include "app/library/RawJpegPairs.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/DngWriter.h"

namespace {

Photo photoAt(const QString& path) {
    Photo photo;
    photo.path = path;
    photo.id = path.mid(1);
    return photo;
}

// A camera's DNG of flat patches (patches x patches of side photosites), at a fixed time.
void addDng(test::LibraryFolder& folder, const QString& relative, int patches, int side) {
    test::DngScene scene;
    scene.camera = test::patchScene(patches, patches, side, {{0.2, 0.3, 0.4}});
    const std::vector<uint8_t> dng = test::dngBytes(scene);
    folder.addBytes(relative, QByteArray(reinterpret_cast<const char*>(dng.data()), qsizetype(dng.size())), 1'600'000'000);
}

TEST(RawJpegPairs, FoldsEachRawWithItsJpegAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<QString> paths;
        std::vector<QString> shown;
        std::vector<QString> marked;
    };
    const std::vector<Case> cases = {
        {"a pair, the JPEG first", {"/a/IMG_1.JPG", "/a/IMG_1.CR2", "/a/IMG_2.JPG"},
         {"/a/IMG_1.CR2", "/a/IMG_2.JPG"}, {"/a/IMG_1.CR2"}},
        {"extensions in any case", {"/a/x.nef", "/a/x.jpeg"}, {"/a/x.nef"}, {"/a/x.nef"}},
        {"other folders are other shots", {"/a/IMG_1.CR2", "/b/IMG_1.JPG"}, {"/a/IMG_1.CR2", "/b/IMG_1.JPG"}, {}},
        {"names differ in case", {"/a/img_1.dng", "/a/IMG_1.JPG"}, {"/a/img_1.dng", "/a/IMG_1.JPG"}, {}},
        {"a PNG or HEIC beside a raw is its own photo", {"/a/p.ARW", "/a/p.png", "/a/p.heic"},
         {"/a/p.ARW", "/a/p.png", "/a/p.heic"}, {}},
        {"a raw alone", {"/a/p.ARW"}, {"/a/p.ARW"}, {}},
        {"no raw at all", {"/a/1.jpg", "/a/1.png"}, {"/a/1.jpg", "/a/1.png"}, {}},
        {"a dot in a folder's name is no extension", {"/a.cr2/x", "/a.jpg/x"}, {"/a.cr2/x", "/a.jpg/x"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Photo> photos;
        for (const QString& path : c.paths) photos.push_back(photoAt(path));
        const std::optional<std::vector<Photo>> result = foldedRawJpegPairs(photos);
        EXPECT_EQ(result.has_value(), !c.marked.empty()) << "a list without pairs is left as it is";
        const std::vector<Photo> folded = result.value_or(photos);
        std::vector<QString> shown;
        std::vector<QString> marked;
        for (const Photo& photo : folded) {
            shown.push_back(photo.path);
            if (photo.withJpeg) marked.push_back(photo.path);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(marked, c.marked);
    }
}

// In a library folder: the pair shows as its raw file, marked, in all photos and in its album;
// once the raw file goes, its JPEG shows on its own again, as a change the grid applies.
TEST(RawJpegPairs, ALibraryShowsEachPairAsItsRawFileUntilTheRawFileGoes) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    addDng(folder, "Trip/IMG_1.DNG", 2, 16);
    folder.addJpeg("Trip/IMG_1.JPG", {.mtime = 1'600'000'000});
    folder.addJpeg("Trip/IMG_2.JPG", {.mtime = 1'600'000'100});
    PhotoLibrary library(folder.root());
    library.refresh();
    ASSERT_TRUE(test::waitFor([&] { return library.isLoaded(); }));
    auto listed = [&] {
        QStringList names;
        for (const Photo& photo : library.photos()) names << photo.id + (photo.withJpeg ? " RAW+JPEG" : "");
        return names;
    };
    EXPECT_EQ(listed(), (QStringList{"Trip/IMG_1.DNG RAW+JPEG", "Trip/IMG_2.JPG"}));
    ASSERT_EQ(library.albums().size(), 2u);
    EXPECT_EQ(library.albums()[1].count, 2) << "the pair counts once";
    library.setCollection("Trip");
    EXPECT_EQ(listed(), (QStringList{"Trip/IMG_1.DNG RAW+JPEG", "Trip/IMG_2.JPG"}));
    library.setCollection(QString());

    QSignalSpy changes(&library, &PhotoLibrary::changed);
    ASSERT_TRUE(QFile::remove(folder.path("Trip/IMG_1.DNG")));
    ASSERT_TRUE(test::waitFor([&] { return changes.count() > 0 && !library.isReconciling(); }));
    EXPECT_EQ(listed(), (QStringList{"Trip/IMG_1.JPG", "Trip/IMG_2.JPG"}));
}

// In the grid: the pair's cell carries the "RAW+JPEG" mark, in white letters at its lower left,
// and says so to screen readers; a photo without a twin has neither.
TEST(RawJpegPairs, TheGridMarksThePairsCell) {
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    test::useEnglish();
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    addDng(folder, "IMG_1.DNG", 4, 32);
    folder.addJpeg("IMG_1.JPG", {.color = QColor(90, 90, 90), .mtime = 1'600'000'000});
    folder.addJpeg("IMG_2.JPG", {.color = QColor(90, 90, 90), .mtime = 1'600'000'100});
    std::unique_ptr<NavigationController> window;
    ASSERT_TRUE(test::openLibraryWindow(window, folder.root(), {700, 500}));
    ASSERT_TRUE(test::waitFor([&] { return window->library().isLoaded(); }));
    MainViewController* grid = window->grid();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    const QModelIndex pair = grid->model()->index(0);
    const QModelIndex single = grid->model()->index(1);
    EXPECT_TRUE(pair.data(PhotoGridModel::RawJpegRole).toBool());
    EXPECT_FALSE(single.data(PhotoGridModel::RawJpegRole).toBool());
    EXPECT_TRUE(pair.data(Qt::AccessibleDescriptionRole).toString().contains("RAW+JPEG"));
    EXPECT_FALSE(single.data(Qt::AccessibleDescriptionRole).toString().contains("RAW+JPEG"));

    // White letters in the lower left quarter of the pair's cell, none in the other's.
    ASSERT_TRUE(test::waitFor([&] { return !pair.data(Qt::DecorationRole).isNull() && !single.data(Qt::DecorationRole).isNull(); }));
    grid->grid()->viewport()->update();
    QTest::qWait(50);
    const QImage shown = grid->grid()->viewport()->grab().toImage();
    auto whitePixels = [&](const QModelIndex& index) {
        const QRect cell = grid->grid()->visualRect(index);
        const QRect corner(cell.left(), cell.center().y(), cell.width() / 2 + 8, cell.height() / 2);
        const double ratio = shown.devicePixelRatio();
        int white = 0;
        for (int y = int(corner.top() * ratio); y < int(corner.bottom() * ratio); ++y)
            for (int x = int(corner.left() * ratio); x < int(corner.right() * ratio); ++x) {
                const QColor colour = shown.pixelColor(x, y);
                if (colour.red() > 230 && colour.green() > 230 && colour.blue() > 230) ++white;
            }
        return white;
    };
    EXPECT_GT(whitePixels(pair), 10);
    EXPECT_EQ(whitePixels(single), 0);
}

}  // namespace
