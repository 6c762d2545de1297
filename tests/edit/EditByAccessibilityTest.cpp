// The road from the grid to the saved photo driven only as a screen reader drives it: over the
// accessibility bus (AT-SPI), finding controls by name and role and acting through their
// actions and values, with no widget of the application touched.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "app/shell/NavigationController.h"
#include "engine/api/ZrRecipe.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/edit/AccessibilityBus.h"
#include "tests/edit/AtSpiClient.h"
#include "tests/edit/EditFixture.h"
#include "tests/library/LibraryFixture.h"

namespace {

// Before main, so that the QApplication of the test environment finds them.
test::AccessibilityBus gBus;
std::string gBusError;
const bool gBusReady = gBus.ensure(&gBusError);

const QString kButton = QStringLiteral("push button");

// The only file of that name below root, or empty.
QString findFile(const QString& root, const QString& fileName) {
    QDirIterator files(root, {fileName}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

TEST(EditByAccessibility, FromTheGridToTheSavedPhotoThroughAtSpi) {
    ASSERT_TRUE(gBusReady) << gBusError;
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    test::useEnglish();
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString original = folder.addBytes("a.png", test::gradientPng(400, 300));
    NavigationController window(folder.root(), TESSEL_BINARY);
    window.resize(900, 700);
    window.show();
    window.start();

    test::AtSpiClient at;
    QString error;
    ASSERT_TRUE(at.connect(&error)) << error.toStdString();
    test::AtNode app;
    ASSERT_TRUE(test::waitFor([&] { return (app = at.application()).isValid(); })) << "never registered";

    test::AtNode photo = at.waitFor(app, "a.png", "list item");
    ASSERT_TRUE(photo.isValid()) << "the grid's photo";
    ASSERT_TRUE(at.doAction(photo, "Press")) << at.actionNames(photo).join(',').toStdString();

    test::AtNode adjust = at.waitFor(app, "Adjust", kButton);
    ASSERT_TRUE(adjust.isValid()) << "the editor's tools";
    // Loading shows the busy overlay; the tools answer once it has gone.
    ASSERT_TRUE(test::waitFor([&] { return !at.find(app, "Busy", "filler").isValid(); }));
    ASSERT_TRUE(at.doAction(adjust, "Press"));
    test::AtNode exposure = at.waitFor(app, "Exposure", kButton);
    ASSERT_TRUE(exposure.isValid());
    ASSERT_TRUE(at.doAction(exposure, "Press"));
    test::AtNode slider = at.waitFor(app, "Exposure", "slider");
    ASSERT_TRUE(slider.isValid()) << "the open slider is named after its control";
    ASSERT_EQ(at.value(slider), 50.0) << "a neutral adjustment starts in the middle";
    ASSERT_TRUE(at.setValue(slider, 70));
    EXPECT_EQ(at.value(slider), 70.0);
    ASSERT_TRUE(at.doAction(at.waitFor(app, "OK", kButton), "Press"));

    test::AtNode save = at.find(app, "Save", kButton);
    ASSERT_TRUE(save.isValid());
    ASSERT_TRUE(at.doAction(save, "Press"));
    ASSERT_TRUE(at.waitFor(app, "Saved photo", "filler", 15).isValid()) << "the saved screen follows";
    QString savedPath = findFile(folder.root(), "a-edit.png");
    ASSERT_FALSE(savedPath.isEmpty()) << "saved into the library";

    // The reference: the adjust tool's neutral arguments with exposure at 70 %.
    QTemporaryDir work;
    QString recipePath = work.filePath("recipe.json");
    std::vector<ZrRecipeStep> recipe = {
        {"adjust", {{"contrast", 0.5}, {"saturation", 0.5}, {"gamma", 0.5}, {"exposure", 0.7}, {"colorTemp", 0.5}}}};
    QFile recipeFile(recipePath);
    ASSERT_TRUE(recipeFile.open(QIODevice::WriteOnly));
    recipeFile.write(QByteArray::fromStdString(serializeRecipe(recipe)));
    recipeFile.close();
    QString expectedPath = work.filePath("expected.png");
    std::string failure;
    ASSERT_TRUE(test::applyWithCommandLine(recipePath, original, expectedPath, &failure)) << failure;
    cv::Mat fromScreenReader = cv::imread(savedPath.toStdString(), cv::IMREAD_UNCHANGED);
    cv::Mat fromCommandLine = cv::imread(expectedPath.toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(fromScreenReader.empty());
    ASSERT_FALSE(fromCommandLine.empty());
    EXPECT_EQ(fromScreenReader.cols, 400);
    EXPECT_GT(test::maxDifference(fromScreenReader, cv::imread(original.toStdString(), cv::IMREAD_UNCHANGED)), 10)
        << "the exposure shows";
    EXPECT_LE(test::maxDifference(fromScreenReader, fromCommandLine), 1.0);
}

}  // namespace
