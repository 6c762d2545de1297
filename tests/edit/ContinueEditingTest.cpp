// A photo saved from the editor records its edit; reopening it from the grid continues that edit
// on the original, and the saved screen exports it as a recipe. A real window, the real GL
// preview, the real codecs and a generated library.

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/base/DlgAsk.h"
#include "app/base/Touchable.h"
#include "app/edit/EditViewController.h"
#include "app/fui/Fui.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiFilter.h"
#include "app/fui/FuiSliderView.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/SavedViewController.h"
#include "app/shell/NavigationController.h"
#include "engine/api/Engine.h"
#include "engine/api/ZrRecipe.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/edit/EditFixture.h"
#include "tests/library/LibraryFixture.h"

namespace {

using test::readFile;
using test::sha256Hex;

// The recorded edit, as Exiv2 itself reads it from the file's XMP.
std::string recordedRecipe(const QString& path) {
    // Runs once, on the first call. Exiv2 must know the "tessel" prefix before an XmpKey with it
    // can be built; an unknown prefix throws.
    static bool registered = [] {
        Exiv2::XmpParser::initialize();
        Exiv2::XmpProperties::registerNs("urn:tessel:edit:1.0/", "tessel");
        return true;
    }();
    (void)registered;
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    auto found = image->xmpData().findKey(Exiv2::XmpKey("Xmp.tessel.recipe"));
    // A photo without the property gives an empty string.
    return found == image->xmpData().end() ? std::string() : found->toString();
}

class ContinueEditing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
        test::useEnglish();
        original = folder.addBytes("a.png", test::gradientPng(400, 300), 1'600'000'000);
        ASSERT_TRUE(test::openLibraryWindow(window, folder.root(), {900, 700}));
        ASSERT_TRUE(test::activate(window.get()));
        ASSERT_TRUE(test::waitFor([&] { return window->library().isLoaded(); }));
    }

    // The grid's row of the photo at path, once the library lists it; -1 when it does not.
    int rowOf(const QString& path) {
        // The library may list a new file late, so the rows are read afresh on each try. The
        // result of the wait is not needed: found stays at -1 when it runs out.
        int found = -1;
        test::waitFor([&] {
            for (int row = 0; row < window->grid()->model()->rowCount(); ++row)
                if (window->grid()->model()->photoAt(row)->path == path) found = row;
            return found >= 0;
        }, 5);
        return found;
    }

    // Opens the photo; with a question, answers it. The editor once its first frame is shown.
    EditViewController* open(const QString& path, std::optional<bool> answer) {
        int row = rowOf(path);
        EXPECT_GE(row, 0) << path.toStdString();
        if (row < 0) return nullptr;
        window->grid()->openRow(row);
        EXPECT_TRUE(test::waitFor([&] { return window->grid()->dialog() || window->editor(); }));
        auto* question = qobject_cast<DlgAsk*>(window->grid()->dialog());
        EXPECT_EQ(question != nullptr, answer.has_value()) << "a question exactly when an edit can be continued";
        if (question) {
            EXPECT_EQ(question->accessibleName(), qtTrId("msg_continue_editing"));
            *answer ? question->onYes() : question->onNo();
        }
        EXPECT_TRUE(test::waitFor([&] { return window->editor() != nullptr; }));
        EditViewController* editor = window->editor();
        EXPECT_TRUE(editor);
        if (!editor) return nullptr;
        EXPECT_TRUE(test::waitFor([&] { return editor->isReady(); })) << "no first frame";
        QApplication::processEvents();
        return editor;
    }

    // One committed slider edit through the tool's widgets; the arguments it gave.
    ZrFilterArgsMap slide(EditViewController* editor, const QString& toolName, const QString& control, double position) {
        EXPECT_TRUE(test::tap(editor, toolName));
        EXPECT_TRUE(test::tap(editor, control));
        FuiSliderView* slider = nullptr;
        // The editor can hold several sliders, so the visible one is taken; if more than one were
        // visible, the last would win.
        for (FuiSliderView* each : editor->findChildren<FuiSliderView*>())
            if (each->isVisibleTo(editor)) slider = each;
        EXPECT_TRUE(slider);
        if (!slider) return {};
        slider->userSetValue(position);
        QApplication::processEvents();
        // Read before OK is tapped, while the slider's new position is still the tool's current
        // state.
        ZrFilterArgsMap args;
        for (const auto& tool : editor->fui()->tools())
            if (tool->filterName == "adjust") args = tool->currentArgs;
        EXPECT_TRUE(test::tap(editor, qtTrId("fui_ok")));
        // A value of zero or more means that a tool is still open after OK; its name is then
        // tapped once more.
        if (editor->fui()->openTool() >= 0) {
            EXPECT_TRUE(test::tap(editor, toolName));
        }
        return args;
    }

    // Saves; the saved file's path once the saved screen shows it.
    QString save(EditViewController* editor) {
        // The saved screen's path is read only after that screen has become current, because
        // saving finishes after the tap.
        EXPECT_TRUE(test::tap(editor, "Save"));
        EXPECT_TRUE(test::waitFor([&] { return window->currentWidget() == window->saved(); }, 15));
        return window->saved()->path();
    }

    // The original edited with exposure and contrast, saved; the saved screen is shown.
    QString editOriginalAndSave() {
        EditViewController* editor = open(original, std::nullopt);
        if (!editor) return {};
        // Each slide() adds one step, so the recipe ends with two "adjust" steps in this order.
        // Call this once in a test: edited is appended to, not cleared.
        edited.push_back({"adjust", slide(editor, "Adjust", "Exposure", 0.7)});
        edited.push_back({"adjust", slide(editor, "Adjust", "Contrast", 0.35)});
        EXPECT_EQ(editor->engine().getRecipe(), edited);
        return save(editor);
    }

    void backToGrid() {
        window->saved()->onDone();
        // An ASSERT in a helper leaves only the helper; the test that called it goes on.
        ASSERT_TRUE(test::waitFor([&] { return window->currentWidget() == window->grid(); }));
    }

    // Members are destroyed in reverse order, so the window goes before the library folder and the
    // private XDG folders it works in. Keep window declared after both.
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString original;
    std::unique_ptr<NavigationController> window;
    std::vector<ZrRecipeStep> edited;
};

// Saves twice from one recorded edit and compares recipes and pixels, then opens the second result
// to show that the chain still leads back to the first original.
TEST_F(ContinueEditing, ASavedPhotoContinuesOnItsOriginalAndSavesTheSamePixelsAgain) {
    QString first = editOriginalAndSave();
    ASSERT_FALSE(first.isEmpty());
    ZrRecipeParse recorded = parseRecipe(recordedRecipe(first));
    ASSERT_TRUE(recorded.ok()) << recorded.error;
    EXPECT_EQ(recorded.steps, edited) << "the file records the edit's own arguments";
    backToGrid();

    EditViewController* editor = open(first, true);
    ASSERT_TRUE(editor);
    // Compared by content rather than by path, so the editor may work on any file with the
    // original's bytes.
    EXPECT_EQ(readFile(editor->path()), readFile(original)) << "the original is edited, not the saved photo";
    EXPECT_EQ(editor->engine().getRecipe(), recorded.steps);
    QString second = save(editor);
    // Saving again must make a new file; the same path would compare the photo with itself below.
    ASSERT_NE(second, first);
    cv::Mat firstPixels = cv::imread(first.toStdString(), cv::IMREAD_UNCHANGED);
    cv::Mat secondPixels = cv::imread(second.toStdString(), cv::IMREAD_UNCHANGED);
    // Checking one image is enough: if only the second failed to load, the sizes would differ and
    // maxDifference() would return 1e9.
    ASSERT_FALSE(firstPixels.empty());
    // Allows one level of difference in each channel.
    EXPECT_LE(test::maxDifference(firstPixels, secondPixels), 1.0);
    EXPECT_EQ(parseRecipe(recordedRecipe(second)).steps, recorded.steps);
    backToGrid();

    // The saved photo of a continued edit continues on the same original, one undo at a time.
    editor = open(second, true);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->engine().count(), 2);
    // The count falls from 2 to 1, which leaves the exposure step, the first one recorded. The
    // wait allows for an undo that finishes later.
    editor->onUndo();
    ASSERT_TRUE(test::waitFor([&] { return editor->engine().count() == 1; }, 3));
    EXPECT_EQ(editor->engine().getRecipe(), std::vector<ZrRecipeStep>{recorded.steps[0]});
}

TEST_F(ContinueEditing, NoOrAMissingOrChangedOriginalOpensTheSavedPhotoAsItIs) {
    QString saved = editOriginalAndSave();
    ASSERT_FALSE(saved.isEmpty());
    backToGrid();
    // The cases run in this order on one folder and build on each other: the original is intact
    // for the first, rewritten for the second and removed for the third. The rewrite keeps its
    // name and dimensions and changes only the third colour channel.
    struct Case {
        const char* what;
        std::function<void()> change;  // done to the original first
        std::optional<bool> answer;    // none: no question is asked
    } cases[] = {
        {"answered no", [] {}, false},
        {"original changed", [&] { folder.addBytes("a.png", test::gradientPng(400, 300, 140), 1'600'000'000); }, std::nullopt},
        {"original gone", [&] { QFile::remove(original); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The library sees the change before the photo is opened again.
        QTest::qWait(600);
        EditViewController* editor = open(saved, c.answer);
        ASSERT_TRUE(editor);
        // No steps and the saved photo's own bytes: the edit is already in the pixels, so
        // replaying the recipe here would apply it twice.
        EXPECT_EQ(editor->engine().count(), 0);
        EXPECT_EQ(readFile(editor->path()), readFile(saved));
        // The spy is made before onBack() so that a signal sent at once is still counted. The next
        // case starts from the grid only after the editor has closed.
        QSignalSpy closed(window.get(), &NavigationController::editorClosed);
        editor->onBack();
        ASSERT_TRUE(test::waitFor([&] { return closed.count() == 1; }));
    }
}

// Records that are damaged or hostile, on a photo whose original is there and unchanged: the
// photo opens as it is, without a question.
TEST_F(ContinueEditing, AMalformedOrHostileRecordOpensThePhotoAsItIs) {
    // The true hash of the untouched original goes into every record, so that only the recipe can
    // be the reason for not asking.
    const std::string sha256 = sha256Hex(readFile(original));
    // Four recipes must be turned down: cut-off JSON, an unknown filter, a value of 1e308 and 5000
    // steps. The last, sound.png, is the control: its question proves that the records are written
    // where the application looks for them.
    struct Case {
        const char* name;
        std::string recipe;
    } cases[] = {
        {"bad-json.png", "{\"version\": 1, \"filters\": [{\"filter\": \"adjust\", \"args\": {"},
        {"unknown-filter.png", "{\"version\": 1, \"filters\": [{\"filter\": \"melt\", \"args\": {\"heat\": 1}}]}"},
        {"huge-value.png", "{\"version\": 1, \"filters\": [{\"filter\": \"adjust\", \"args\": {\"exposure\": 1e308}}]}"},
        {"huge-count.png", serializeRecipe(std::vector<ZrRecipeStep>(5000, {"adjust", {{"exposure", 0.5}}}))},
        {"sound.png", serializeRecipe({{"adjust", {{"exposure", 0.6}}}})},
    };
    // Needed before the "Xmp.tessel" keys are used below, since this test does not call
    // recordedRecipe().
    Exiv2::XmpParser::initialize();
    Exiv2::XmpProperties::registerNs("urn:tessel:edit:1.0/", "tessel");
    for (const Case& c : cases) {
        // These photos differ from a.png in size and colour, so the byte comparison below would
        // show it if the original were opened instead.
        QString path = folder.addBytes(c.name, test::gradientPng(200, 150, 30), 1'600'000'100);
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        image->xmpData()["Xmp.tessel.recipe"] = c.recipe;
        image->xmpData()["Xmp.tessel.original"] = "a.png";
        image->xmpData()["Xmp.tessel.originalSha256"] = sha256;
        image->writeMetadata();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool sound = std::string(c.name) == "sound.png";
        QString path = folder.path(c.name);
        // Only the sound record may raise the question. It is answered no, so that all five cases
        // end in the same state: no steps, and the photo's own bytes.
        EditViewController* editor = open(path, sound ? std::optional<bool>(false) : std::nullopt);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->engine().count(), 0);
        EXPECT_EQ(readFile(editor->path()), readFile(path));
        QSignalSpy closed(window.get(), &NavigationController::editorClosed);
        editor->onBack();
        ASSERT_TRUE(test::waitFor([&] { return closed.count() == 1; }));
    }
}

TEST_F(ContinueEditing, TheSavedScreenExportsARecipeThatTheCommandLineRendersTheSame) {
    QString saved = editOriginalAndSave();
    ASSERT_FALSE(saved.isEmpty());
    SavedViewController* screen = window->saved();
    TouchableImageView* button = screen->recipeButton;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Export the recipe");
    EXPECT_TRUE(button->toolTip().contains("Ctrl+E"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->isVisible());

    // Ctrl+E asks where, as the button does.
    // Shortcuts answer in the active window (without a window manager, activation is the test's).
    ASSERT_TRUE(test::activate(window.get()));
    screen->doneButton->setFocus();
    QTest::keyClick(screen->doneButton, Qt::Key_E, Qt::ControlModifier);
    auto* dialog = qobject_cast<QFileDialog*>(screen->exportDialog());
    ASSERT_TRUE(dialog) << "Ctrl+E opens the file dialog";
    QTemporaryDir work;
    QString recipePath = work.filePath("edit.json");
    dialog->selectFile(recipePath);
    QMetaObject::invokeMethod(dialog, "accept");
    QApplication::processEvents();
    ZrRecipeParse exported = parseRecipe(readFile(recipePath).toStdString());
    ASSERT_TRUE(exported.ok()) << exported.error;
    EXPECT_EQ(exported.steps, edited);

    QString expected = work.filePath("expected.png");
    std::string failure;
    ASSERT_TRUE(test::applyWithCommandLine(recipePath, original, expected, &failure)) << failure;
    EXPECT_LE(test::maxDifference(cv::imread(saved.toStdString(), cv::IMREAD_UNCHANGED),
                            cv::imread(expected.toStdString(), cv::IMREAD_UNCHANGED)),
              1.0);

    // A file that cannot be written is said so, and the screen stays.
    EXPECT_FALSE(screen->exportRecipe(work.filePath("missing/folder/edit.json")));
    EXPECT_NE(screen->dialog(), nullptr);
    EXPECT_EQ(window->currentWidget(), screen);
}

}  // namespace
