// Two application windows editing two photos of one library at once: each works on its own
// input copy, shows its own photo (also after the GPU side was released and the photo read
// again), saves it with its own edit record and fingerprint, and closing one leaves the other's
// input in place. Real windows, the real GL preview, the real codecs and a generated library.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/edit/EditViewController.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/SavedViewController.h"
#include "app/shell/NavigationController.h"
#include "engine/api/Engine.h"
#include "engine/api/ZrRecipe.h"
#include "engine/api/ZrSavedEdit.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/edit/EditFixture.h"
#include "tests/library/LibraryFixture.h"

namespace {

using test::readFile;
using test::sha256Hex;

// One library photo: its name, its size and its constant blue, which tell the two apart.
struct LibraryPhoto {
    QString name;
    int width;
    int height;
    int blue;
    QString path;
};

class TwoWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
        test::useEnglish();
        for (LibraryPhoto& photo : photos)
            photo.path = folder.addBytes(photo.name, test::gradientPng(photo.width, photo.height, photo.blue));
        for (auto& window : windows) {
            ASSERT_TRUE(test::openLibraryWindow(window, folder.root(), {700, 600}));
            ASSERT_TRUE(test::waitFor([&] { return window->library().isLoaded(); }));
        }
    }

    // The photo opened from the window's grid; its editor once the first frame is shown.
    EditViewController* open(NavigationController& window, const LibraryPhoto& photo) {
        int row = -1;
        test::waitFor([&] {
            for (int each = 0; each < window.grid()->model()->rowCount(); ++each)
                if (window.grid()->model()->photoAt(each)->path == photo.path) row = each;
            return row >= 0;
        });
        EXPECT_GE(row, 0) << photo.name.toStdString();
        if (row < 0) return nullptr;
        window.grid()->openRow(row);
        EXPECT_TRUE(test::waitFor([&] { return window.editor() != nullptr; }));
        EditViewController* editor = window.editor();
        if (!editor) return nullptr;
        EXPECT_TRUE(test::waitFor([&] { return editor->isReady(); })) << "no first frame";
        return editor;
    }

    // The editor's GPU side released and brought back: the photo is read again from its input.
    static void reload(EditViewController* editor) {
        editor->pause();
        editor->resume();
        EXPECT_TRUE(test::waitFor([&] { return editor->isReady(); })) << "no first frame after the reload";
    }

    static void expectShows(EditViewController* editor, const LibraryPhoto& photo) {
        EXPECT_EQ(readFile(editor->path()), readFile(photo.path)) << "the input copy is the photo's own";
        EXPECT_NEAR(editor->engine().getImageAspect(), double(photo.width) / photo.height, 0.01);
    }

    QString save(NavigationController& window, EditViewController* editor) {
        EXPECT_TRUE(test::tap(editor, "Save"));
        EXPECT_TRUE(test::waitFor([&] { return window.currentWidget() == window.saved(); }, 15));
        return window.saved()->path();
    }

    // The saved photo is the photo's, recorded against it: its pixels are what the command line
    // makes of the photo with the recorded steps.
    void expectSavedFrom(const QString& saved, const LibraryPhoto& photo) {
        ZrSavedEdit edit = readSavedEdit(QFile::encodeName(saved).toStdString());
        ASSERT_TRUE(edit.ok()) << edit.reason;
        EXPECT_EQ(edit.origin.original, photo.name.toStdString());
        EXPECT_EQ(edit.origin.sha256, sha256Hex(readFile(photo.path)));
        ASSERT_EQ(edit.steps.size(), 1u);
        QString recipe = work.filePath(photo.name + ".recipe.json");
        QFile recipeFile(recipe);
        ASSERT_TRUE(recipeFile.open(QIODevice::WriteOnly));
        recipeFile.write(QByteArray::fromStdString(serializeRecipe(edit.steps)));
        recipeFile.close();
        QString expected = work.filePath("expected-" + photo.name);
        std::string failure;
        ASSERT_TRUE(test::applyWithCommandLine(recipe, photo.path, expected, &failure)) << failure;
        cv::Mat fromWindow = cv::imread(saved.toStdString(), cv::IMREAD_COLOR);
        cv::Mat fromCommandLine = cv::imread(expected.toStdString(), cv::IMREAD_COLOR);
        ASSERT_EQ(fromWindow.cols, photo.width);
        ASSERT_EQ(fromWindow.rows, photo.height);
        EXPECT_LE(test::maxDifference(fromWindow, fromCommandLine), 2);
    }

    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QTemporaryDir work;
    LibraryPhoto photos[2] = {{"a.png", 400, 300, 20, {}}, {"b.png", 300, 400, 220, {}}};
    std::unique_ptr<NavigationController> windows[2];
};

// The process has one renderer: the editor brought back last holds it, as the window in front
// would, and saves with it.
TEST_F(TwoWindows, EachEditsAndSavesItsOwnPhoto) {
    EditViewController* first = open(*windows[0], photos[0]);
    ASSERT_TRUE(first);
    EditViewController* second = open(*windows[1], photos[1]);
    ASSERT_TRUE(second);
    EXPECT_NE(first->path(), second->path());
    for (EditViewController* editor : {first, second}) {
        editor->engine().push("adjust", {{"exposure", 0.55}});
        editor->requestRender();
    }
    reload(first);
    expectShows(first, photos[0]);
    reload(second);
    expectShows(second, photos[1]);

    // The second window saves first, and its editor goes.
    QString input = first->path();
    QString savedSecond = save(*windows[1], second);
    ASSERT_EQ(windows[1]->editor(), nullptr);
    EXPECT_EQ(readFile(input), readFile(photos[0].path)) << "the other window's input is left alone";
    reload(first);
    expectShows(first, photos[0]);
    ASSERT_EQ(first->engine().count(), 1);
    QString savedFirst = save(*windows[0], first);
    ASSERT_NE(savedFirst, savedSecond);

    expectSavedFrom(savedFirst, photos[0]);
    expectSavedFrom(savedSecond, photos[1]);
}

}  // namespace
