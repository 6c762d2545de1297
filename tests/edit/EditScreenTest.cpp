#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/base/Bg.h"
#include "app/base/DlgAsk.h"
#include "app/base/DlgBubble.h"
#include "app/base/DlgMessage.h"
#include "app/base/Touchable.h"
#include "app/base/PhotoFingerprint.h"
#include "app/edit/CropOverlay.h"
#include "app/edit/EditRecovery.h"
#include "app/edit/EditViewController.h"
#include "app/fui/Fui.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiFilter.h"
#include "app/fui/FuiSliderView.h"
#include "app/library/ImageSaver.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/SavedViewController.h"
#include "app/shell/NavigationController.h"
#include "engine/api/Engine.h"
#include "engine/api/ZrRecipe.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/edit/EditFixture.h"
#include "tests/library/LibraryFixture.h"

namespace {

using test::gradientPng;
using test::librarySaver;
using test::maxDifference;
using test::openSlider;
using test::tap;

// The result still belongs to the editor's tool list and is valid only as long as that is; null
// when no tool has this filter name.
FuiFilter* tool(EditViewController* editor, const std::string& filterName) {
    for (const auto& filter : editor->fui()->tools())
        if (filter->filterName == filterName) return filter.get();
    return nullptr;
}

class EditScreen : public test::EditorFixture {
protected:

    // One committed exposure edit through the widgets.
    void addExposure(EditViewController* editor, double position) {
        // Opens the tool, then its control, since the slider can be found only once it is showing.
        // An ASSERT that fails in here leaves this helper, not the test that called it.
        ASSERT_TRUE(tap(editor, "Adjust"));
        ASSERT_TRUE(tap(editor, "Exposure"));
        FuiSliderView* slider = openSlider(editor);
        ASSERT_TRUE(slider);
        slider->userSetValue(position);
        // Lets events posted by the slider's change run before ok commits it.
        QApplication::processEvents();
        ASSERT_TRUE(tap(editor, qtTrId("fui_ok")));
        // The tool stays open after ok; a second tap on its icon closes it.
        if (editor->fui()->openTool() >= 0) {
            ASSERT_TRUE(tap(editor, "Adjust"));
        }
    }

};

TEST_F(EditScreen, TopBarAndPreviewAreNamedWithTheirShortcuts) {
    auto editor = openEditor();
    EditTopBar* bar = editor->topBar();
    // In the order of the bar's buttons, as the loop pairs them by index. The second text need
    // only occur somewhere in the tooltip.
    std::vector<std::pair<QString, QString>> expected = {
        {"Back", "Escape"}, {"Split", "(S)"}, {"Undo", "Ctrl+Z"}, {"Save", "Ctrl+S"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(bar->buttons[i]->accessibleName(), expected[i].first);
        EXPECT_TRUE(bar->buttons[i]->toolTip().contains(expected[i].second)) << bar->buttons[i]->toolTip().toStdString();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->buttons[i])->role(), QAccessible::Button);
    }
    EXPECT_EQ(editor->previewView()->accessibleName(), "Photo");
}

TEST_F(EditScreen, BackLeavesAtOnceWithoutEditsAndAsksWithThem) {
    auto editor = openEditor();
    // Only this spy listens to leave, so the editor stays alive after it and the same one can be
    // asked again; the count runs on from 1 to 2.
    QSignalSpy left(editor.get(), &EditViewController::leave);
    editor->onBack();
    EXPECT_EQ(left.count(), 1) << "an empty stack leaves without a question";
    EXPECT_EQ(editor->dialog(), nullptr);

    addExposure(editor.get(), 0.75);
    ASSERT_EQ(editor->engine().count(), 1);
    QTest::keyClick(editor->previewView(), Qt::Key_Escape);
    auto* ask = qobject_cast<DlgAsk*>(editor->dialog());
    ASSERT_TRUE(ask) << "Escape asks before the edits are lost";
    EXPECT_TRUE(editor->isBusy());
    // Sent to the preview again, not to the dialog: the key has to find its way to the open
    // question.
    QTest::keyClick(editor->previewView(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(editor->dialog(), nullptr) << "Escape answers no";
    EXPECT_EQ(left.count(), 1);
    EXPECT_FALSE(editor->isBusy());
    EXPECT_EQ(editor->engine().count(), 1);
    editor->onBack();
    ASSERT_TRUE(qobject_cast<DlgAsk*>(editor->dialog()));
    qobject_cast<DlgAsk*>(editor->dialog())->onYes();
    QApplication::processEvents();
    EXPECT_EQ(left.count(), 2);
}

TEST_F(EditScreen, UndoRules) {
    auto editor = openEditor();
    auto hintShown = [&] { return !editor->hint()->isHidden() && editor->hint()->text() == qtTrId("msg_undo"); };

    // Nothing open, nothing on the stack: the hint.
    editor->onUndo();
    ASSERT_TRUE(test::waitFor(hintShown, 3));
    ASSERT_TRUE(test::waitFor([&] { return editor->hint()->isHidden(); }, 5));

    // An uncommitted edit of an open tool: only that edit goes, and the tool closes.
    addExposure(editor.get(), 0.7);
    ASSERT_EQ(editor->engine().count(), 1);
    ASSERT_TRUE(tap(editor.get(), "Adjust"));
    ASSERT_TRUE(tap(editor.get(), "Exposure"));
    openSlider(editor.get())->userSetValue(0.3);
    QApplication::processEvents();
    ASSERT_EQ(editor->engine().count(), 2);
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->engine().count(), 1);
    EXPECT_EQ(editor->fui()->openTool(), -1);

    // A committed edit: popped.
    editor->onUndo();
    ASSERT_TRUE(test::waitFor([&] { return editor->engine().count() == 0; }, 3));
    EXPECT_FALSE(hintShown());

    // A tool opened without a change over an empty stack: closed, and no hint; also a tool
    // without a menu, which closes itself when its control is withdrawn.
    for (const char* name : {"Adjust", "Straighten"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tap(editor.get(), name));
        ASSERT_GE(editor->fui()->openTool(), 0);
        editor->onUndo();
        QTest::qWait(200);
        EXPECT_EQ(editor->fui()->openTool(), -1);
        EXPECT_EQ(editor->engine().count(), 0);
        EXPECT_FALSE(hintShown());
    }
}

TEST_F(EditScreen, SplitCyclesAndGivesWayToTheCropView) {
    auto editor = openEditor();
    Preview* preview = editor->previewView();
    // Three presses: left/right, top/bottom, and back to plain.
    for (ZrViewMode mode : {ZrViewMode::splitLeftRight, ZrViewMode::splitTopBottom, ZrViewMode::plain}) {
        QTest::keyClick(preview, Qt::Key_S);
        EXPECT_EQ(editor->split(), mode);
        EXPECT_EQ(preview->viewMode(), mode);
        EXPECT_EQ(editor->engine().getViewSettings().viewMode, mode);
        // The preview takes gestures only in the plain view, so the third press has to bring them
        // back as well.
        EXPECT_EQ(preview->hasGestureRecognizers(), mode == ZrViewMode::plain);
    }
    EXPECT_EQ(editor->topBar()->splitButton()->asset(), "split");

    editor->onSplit();
    // Starts from a split that is on, so that the plain view found after opening the crop is the
    // crop's doing.
    ASSERT_EQ(editor->split(), ZrViewMode::splitLeftRight);
    EXPECT_EQ(editor->topBar()->splitButton()->asset(), "split_active");
    ASSERT_TRUE(tap(editor.get(), "Crop"));
    EXPECT_TRUE(editor->cropOverlay()->isCropping());
    EXPECT_EQ(editor->split(), ZrViewMode::plain) << "the crop view switches the split off";
    EXPECT_EQ(editor->engine().getViewSettings().viewMode, ZrViewMode::plain);
    editor->onSplit();
    EXPECT_EQ(editor->split(), ZrViewMode::plain) << "no split in the crop view";
}

TEST_F(EditScreen, HeldSpaceOrBackslashShowsTheUneditedPhotoAndZoomKeysZoom) {
    auto editor = openEditor();
    addExposure(editor.get(), 0.8);
    Preview* preview = editor->previewView();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Backslash}) {
        QTest::keyPress(preview, key);
        // Read between press and release, because the comparison lasts only as long as the key is
        // down.
        ZrViewSettings held = editor->engine().getViewSettings();
        EXPECT_EQ(held.viewMode, ZrViewMode::splitLeftRight);
        QTest::keyRelease(preview, key);
        EXPECT_EQ(editor->engine().getViewSettings().viewMode, ZrViewMode::plain) << "only while held";
    }
    // Showing the unedited photo changes the view alone; the edit stays on the stack.
    EXPECT_EQ(editor->engine().count(), 1);

    QTest::keyClick(preview, Qt::Key_Plus);
    // The zoom counts as an active gesture while it runs, so the scale is read only after it has
    // ended.
    ASSERT_TRUE(test::waitFor([&] { return preview->activeGestures() == 0; }, 3));
    EXPECT_GT(preview->zoom().scale, 1.0);
    QTest::keyClick(preview, Qt::Key_0);
    // Compared exactly: the reset has to end at 1.0 itself, not near it.
    ASSERT_TRUE(test::waitFor([&] { return preview->activeGestures() == 0 && preview->zoom().scale == 1.0; }, 3));
}

TEST_F(EditScreen, CropThroughTheOverlayByMouseAndKeys) {
    auto editor = openEditor();
    ASSERT_TRUE(tap(editor.get(), "Crop"));
    CropOverlay* crop = editor->cropOverlay();
    ASSERT_TRUE(crop->isCropping());
    edit::ViewRect limits = crop->limits();
    // The reduced image keeps its aspect and lies inside the preview.
    EXPECT_NEAR(limits.width / limits.height, 320.0 / 240.0, 0.01);
    // The crop starts as the whole image, so the fractions after the drag come from the drag
    // alone.
    EXPECT_EQ(crop->cropRect(), limits);

    // The top-left corner dragged a quarter of the way in.
    QPoint from(int(limits.x + 2), int(limits.y + 2));
    // With limits 400 wide, the drag covers 100 - 2 = 98 points, or 0.245 of the width, which is
    // why 0.02 is allowed.
    QPoint to(int(limits.x + limits.width / 4), int(limits.y + limits.height / 4));
    QTest::mousePress(crop, Qt::LeftButton, {}, from);
    QTest::mouseMove(crop, (from + to) / 2);
    QTest::mouseMove(crop, to);
    QTest::mouseRelease(crop, Qt::LeftButton, {}, to);
    edit::CropFractions dragged = crop->cropArgs();
    EXPECT_NEAR(dragged.x, 0.25, 0.02);
    EXPECT_NEAR(dragged.y, 0.25, 0.02);
    // The right edge has to stay put while the left one moves, so x and w still add up to the
    // whole width.
    EXPECT_NEAR(dragged.x + dragged.w, 1.0, 0.01);

    // Keyboard: the focused handle is the top-left corner; Shift+Right moves it 10 points, Right 1.
    crop->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(crop->focusedHandle(), Crop::Anchor::topLeft);
    double before = crop->cropRect().x;
    QTest::keyClick(crop, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(crop, Qt::Key_Right);
    // 10 points with Shift and 1 without make 11. Keys move by whole steps, unlike the drag, so
    // the tolerance is tiny.
    EXPECT_NEAR(crop->cropRect().x, before + 11, 1e-6);
    edit::CropFractions chosen = crop->cropArgs();

    // Kept relative to the image when the window changes size.
    editor->resize(1000, 700);
    ASSERT_TRUE(test::waitFor([&] { return crop->width() == editor->previewView()->width(); }, 3));
    QApplication::processEvents();
    EXPECT_NEAR(crop->cropArgs().x, chosen.x, 0.01);
    EXPECT_NEAR(crop->cropArgs().w, chosen.w, 0.01);

    // The 1:1 preset, then ok: the crop on the stack is square in pixels.
    ASSERT_TRUE(tap(editor.get(), "1:1"));
    ASSERT_TRUE(tap(editor.get(), qtTrId("fui_ok")));
    ASSERT_FALSE(crop->isCropping());
    ASSERT_EQ(editor->engine().count(), 1);
    // The photo is 4:3, so an aspect near 1 can come only from a frame drawn with the crop; the
    // engine reports it once that frame is done.
    ASSERT_TRUE(test::waitFor([&] {
        return std::abs(editor->engine().getLastOutputAspect() - 1.0) < 0.02;
    }, 5)) << editor->engine().getLastOutputAspect();
    EXPECT_TRUE(test::waitFor([&] { return std::abs(editor->previewView()->imageAspect() - 1.0) < 0.02; }, 3))
        << "the preview follows the cropped shape";
}

TEST_F(EditScreen, FailedSaveLeavesTheEditorUsableWithItsStack) {
    // A folder below a file can never be made.
    QString blocked = temp.filePath("file");
    // Opening for writing creates the file, and the temporary QFile closes it again at the end of
    // the statement.
    QFile(blocked).open(QIODevice::WriteOnly);
    auto editor = openEditor(blocked + "/saved");
    addExposure(editor.get(), 0.7);
    QSignalSpy saved(editor.get(), &EditViewController::saved);
    QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
    // The message is awaited first; the checks after it hold only once the failed save has been
    // reported.
    ASSERT_TRUE(test::waitFor([&] { return qobject_cast<DlgMessage*>(editor->dialog()) != nullptr; }, 5));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(editor->isBusy());
    EXPECT_FALSE(editor->isPaused());
    qobject_cast<DlgMessage*>(editor->dialog())->onDismiss();
    QApplication::processEvents();
    EXPECT_EQ(editor->dialog(), nullptr);
    EXPECT_EQ(editor->engine().count(), 1);
    // Undo has to work as before, which shows that the failed save left no state behind that
    // blocks editing.
    editor->onUndo();
    EXPECT_TRUE(test::waitFor([&] { return editor->engine().count() == 0; }, 3)) << "still editing";
}

TEST_F(EditScreen, MinimisingReleasesTheGpuAndRestoringResumes) {
    auto editor = openEditor();
    addExposure(editor.get(), 0.8);
    editor->pause();
    EXPECT_TRUE(editor->isPaused());
    ASSERT_TRUE(editor->previewView()->hasPausedLayer());
    // The still picture that stands in while paused has a longer side of at most 1080 pixels.
    EXPECT_LE(std::max(editor->previewView()->pausedImage().width(), editor->previewView()->pausedImage().height()),
              1080);
    editor->resume();
    ASSERT_TRUE(test::waitFor([&] { return editor->isReady(); }));
    EXPECT_FALSE(editor->previewView()->hasPausedLayer());
    EXPECT_EQ(editor->engine().count(), 1) << "the stack survives the reload";
}

TEST_F(EditScreen, PausedDuringTheFirstLoadDropsItsResultAndLoadsAgainOnResume) {
    // Built by hand because openEditor() waits for the first frame, and here the pause has to come
    // before it.
    auto editor = std::make_unique<EditViewController>(input, temp.filePath("saved"), librarySaver(qApp));
    editor->resize(800, 600);
    editor->show();
    // Before the load's result is back on the GUI thread.
    editor->pause();
    // Runs the event loop long enough for the old load to report; its result has to be ignored,
    // neither making the editor ready nor raising a message.
    QTest::qWait(300);
    EXPECT_FALSE(editor->isReady());
    EXPECT_EQ(editor->dialog(), nullptr) << "a dropped load is no failure";
    editor->resume();
    EXPECT_TRUE(test::waitFor([&] { return editor->isReady(); })) << "loaded again";
    EXPECT_EQ(editor->dialog(), nullptr);
    EXPECT_TRUE(test::waitFor([&] { return !editor->isBusy(); }, 2));
}

TEST_F(EditScreen, CtrlEExportsTheRecipeWhereTheUserChooses) {
    auto editor = openEditor();
    addExposure(editor.get(), 0.65);
    QTest::keyClick(editor->previewView(), Qt::Key_E, Qt::ControlModifier);
    auto* dialog = qobject_cast<QFileDialog*>(editor->exportDialog());
    ASSERT_TRUE(dialog);
    QString chosen = temp.filePath("look.json");
    dialog->selectFile(chosen);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    QApplication::processEvents();
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ZrRecipeParse parsed = parseRecipe(file.readAll().toStdString());
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // Parsing the file has to give back exactly the engine's steps, arguments included.
    EXPECT_EQ(parsed.steps, editor->engine().getRecipe());
    ASSERT_EQ(parsed.steps.size(), 1u);
    EXPECT_EQ(parsed.steps[0].filter, "adjust");
}

TEST_F(EditScreen, TheEditorNeverWritesOrDeletesThePhotoItOpens) {
    QByteArray before;
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }
    {
        auto editor = openEditor();
        addExposure(editor.get(), 0.7);
    }
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the copy's folder, not the editor, removes a copy";
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(EditScreen, TheKeptEditLivesInThePrivateStateFolder) {
    auto editor = openEditor();
    addExposure(editor.get(), 0.8);
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(editor->recoveryPath()); }, 5));
    QString folder = temp.filePath("state") + "/tessel";
    EXPECT_EQ(QFileInfo(editor->recoveryPath()).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo(editor->recoveryPath()).fileName().startsWith(photoFingerprint(input).left(16)));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    editor.reset();

    // A state folder that is a link is never used.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QString elsewhere = temp.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    QString reason;
    EXPECT_TRUE(EditRecovery::folder(&reason).isEmpty());
    EXPECT_TRUE(reason.contains("link")) << reason.toStdString();
    editor = openEditor();
    addExposure(editor.get(), 0.8);
    QTest::qWait(300);
    EXPECT_TRUE(editor->recoveryPath().isEmpty());
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing written through the link";
}

// What a crash (or someone else) may have left at the kept edit's name: read without blocking,
// with a bound, and only from a regular file.
TEST_F(EditScreen, AKeptEditIsReadSafely) {
    QString state = EditRecovery::folder();
    ASSERT_FALSE(state.isEmpty());
    std::vector<ZrRecipeStep> steps{{"inv", {}}};
    QByteArray recipe = QByteArray::fromStdString(serializeRecipe(steps));
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
        bool taken;
    } cases[] = {
        {"a recipe", [&](const QString& p) { QFile f(p); return f.open(QIODevice::WriteOnly) && f.write(recipe) > 0; }, true},
        {"a link to /dev/zero", [](const QString& p) { return QFile::link("/dev/zero", p); }, false},
        {"a link to a recipe", [&](const QString& p) {
             QFile f(p + ".target");
             return f.open(QIODevice::WriteOnly) && f.write(recipe) > 0 && QFile::link(p + ".target", p);
         }, true},
        {"a FIFO", [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, false},
        {"a folder", [](const QString& p) { return QDir().mkpath(p); }, false},
        {"too large", [&](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly) && f.write(QByteArray(EditRecovery::kMaxRecipeBytes + 1, ' ')) > 0;
         }, false},
        {"not a recipe", [](const QString& p) { QFile f(p); return f.open(QIODevice::WriteOnly) && f.write("{") > 0; }, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString path = state + "/case" + QString::number(index++) + ".recipe.json";
        ASSERT_TRUE(c.make(path));
        EditRecovery::Found found = EditRecovery::read(path);
        EXPECT_EQ(found.steps.empty(), !c.taken);
        EXPECT_EQ(found.refused.isEmpty(), c.taken) << found.refused.toStdString();
    }
    EXPECT_TRUE(EditRecovery::read(state + "/none.recipe.json").refused.isEmpty()) << "nothing there is no refusal";

    // The editor opens its photo as if nothing had been kept, and keeps the edit anew.
    QString kept = EditRecovery::pathFor(photoFingerprint(input));
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_EQ(mkfifo(QFile::encodeName(kept).constData(), 0600), 0);
    auto editor = openEditor();
    QTest::qWait(300);
    EXPECT_EQ(editor->dialog(), nullptr);
    addExposure(editor.get(), 0.8);
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo(kept).isFile(); }, 5)) << "the FIFO replaced by the edit";
}

// A continued edit (or `tessel view --filter`) starts with filters; a crash during it leaves
// them, and what followed, to be offered before they are pushed again.
TEST_F(EditScreen, AContinuedEditLeftByACrashIsOfferedBeforeItsStartFilters) {
    EditStart start;
    start.steps = {ZrRecipeStep{"inv", {}}};
    QString kept = temp.filePath("kept.json");
    QString recovery;
    std::vector<ZrRecipeStep> edited;
    {
        auto editor = openEditor({}, start);
        ASSERT_TRUE(test::waitFor([&] { return editor->engine().count() == 1; }, 3)) << "the start's filter";
        addExposure(editor.get(), 0.8);
        ASSERT_EQ(editor->engine().count(), 2);
        ASSERT_TRUE(test::waitFor([&] { return QFile::exists(editor->recoveryPath()); }, 5));
        edited = editor->engine().getRecipe();
        recovery = editor->recoveryPath();
        ASSERT_TRUE(QFile::copy(recovery, kept));
    }
    for (bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restored" : "declined");
        // What the crash left behind.
        QFile::remove(recovery);
        ASSERT_TRUE(QFile::copy(kept, recovery));
        auto editor = openEditor({}, start);
        ASSERT_TRUE(test::waitFor([&] { return qobject_cast<DlgAsk*>(editor->dialog()) != nullptr; }, 3))
            << "the kept edit is offered";
        EXPECT_EQ(editor->engine().count(), 0) << "nothing is pushed before the answer";
        restore ? qobject_cast<DlgAsk*>(editor->dialog())->onYes() : qobject_cast<DlgAsk*>(editor->dialog())->onNo();
        QApplication::processEvents();
        EXPECT_EQ(editor->engine().getRecipe(), restore ? edited : start.steps);
        EXPECT_EQ(QFile::exists(recovery), restore) << "kept while it is the edit";
    }
}

// Closing drops the kept edit; a screen ended by a signal (a logout, a kill) keeps it, since
// nobody chose to drop it.
TEST_F(EditScreen, AnEditEndedByASignalIsKeptForRecovery) {
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "ended by a signal" : "closed");
        auto editor = openEditor();
        addExposure(editor.get(), 0.8);
        ASSERT_TRUE(test::waitFor([&] { return QFile::exists(editor->recoveryPath()); }, 5));
        QString recovery = editor->recoveryPath();
        if (bySignal) editor->endKeepingTheEdit();
        editor.reset();
        EXPECT_EQ(QFile::exists(recovery), bySignal);
        QFile::remove(recovery);
    }
}

TEST_F(EditScreen, AnEditLeftByACrashIsOfferedWhenThePhotoOpensAgain) {
    // Keeps the photo's bytes, since closing the editor deletes the input and the cases below have
    // to open the very same photo again.
    QByteArray photo;
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        photo = file.readAll();
    }
    QString kept = temp.filePath("kept.json");
    std::vector<ZrRecipeStep> edited;
    {
        auto editor = openEditor();
        addExposure(editor.get(), 0.8);
        // The recovery file is written some time after the tool closes, hence the wait.
        ASSERT_TRUE(test::waitFor([&] { return QFile::exists(editor->recoveryPath()); }, 5)) << "kept after the tool";
        edited = editor->engine().getRecipe();
        // What a crash leaves behind: the screen's own cleanup does not run.
        ASSERT_TRUE(QFile::copy(editor->recoveryPath(), kept));
        QString recovery = editor->recoveryPath();
        editor.reset();
        EXPECT_FALSE(QFile::exists(recovery)) << "a normal close removes it";
        ASSERT_TRUE(QFile::rename(kept, recovery));
    }
    // filters is the number of steps expected on the stack once the question, if there is one, has
    // been answered.
    struct Case {
        const char* what;
        bool samePhoto;
        bool answer;
        int filters;
    } cases[] = {
        {"declined", true, false, 0},
        {"restored", true, true, 1},
        {"another photo", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(input);
        // The last editor took the input with it, so the photo is written anew for each case.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The other photo is 330 wide instead of 320, so its content differs under the same path.
        file.write(c.samePhoto ? photo : gradientPng(330, 240));
        file.close();
        auto editor = openEditor();
        QString recovery = editor->recoveryPath();
        if (c.samePhoto) {
            ASSERT_TRUE(test::waitFor([&] { return qobject_cast<DlgAsk*>(editor->dialog()) != nullptr; }, 3));
            c.answer ? qobject_cast<DlgAsk*>(editor->dialog())->onYes() : qobject_cast<DlgAsk*>(editor->dialog())->onNo();
            QApplication::processEvents();
        } else {
            // No question is expected, so there is nothing to wait for but the time in which one
            // could appear.
            QTest::qWait(200);
            EXPECT_EQ(editor->dialog(), nullptr);
        }
        EXPECT_EQ(editor->engine().count(), c.filters);
        if (c.answer) {
            EXPECT_EQ(editor->engine().getRecipe(), edited);
        }
        if (!c.answer) {
            EXPECT_FALSE(c.samePhoto && QFile::exists(recovery)) << "a declined edit is forgotten";
        }
        if (c.what == std::string("declined")) {
            // Back for the next case, as the crash left it.
            editor.reset();
            // Written after the reset, because closing the editor would remove it. QSaveFile puts
            // the file in place only on commit().
            QSaveFile sidecar(recovery);
            ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
            sidecar.write(QByteArray::fromStdString(serializeRecipe(edited)));
            ASSERT_TRUE(sidecar.commit());
        }
    }
}

// From the grid to the saved screen; the saved file has the pixels `tessel apply` makes of the
// same recipe on the original photo.
TEST(EditFromGrid, SavedPhotoMatchesTheCommandLine) {
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    test::useEnglish();
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString original = folder.addBytes("a.png", gradientPng(400, 300));
    NavigationController window(folder.root(), TESSEL_BINARY);
    window.resize(900, 700);
    window.show();
    window.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitFor([&] { return window.library().isLoaded(); }));
    window.grid()->openRow(0);
    ASSERT_TRUE(test::waitFor([&] { return window.editor() != nullptr; }, 10));
    EditViewController* editor = window.editor();
    ASSERT_TRUE(test::waitFor([&] { return editor->isReady(); }));
    QString inputCopy = editor->path();
    EXPECT_NE(inputCopy, original) << "the grid's photo is edited on a copy";

    std::vector<ZrRecipeStep> recipe;
    auto apply = [&](const QString& toolName, const QString& control, double position, const std::string& filter) {
        ASSERT_TRUE(tap(editor, toolName));
        ASSERT_TRUE(tap(editor, control));
        FuiSliderView* slider = openSlider(editor);
        ASSERT_TRUE(slider);
        slider->userSetValue(position);
        QApplication::processEvents();
        FuiFilter* filterTool = tool(editor, filter);
        ASSERT_TRUE(filterTool);
        recipe.push_back({filter, filterTool->currentArgs});
        ASSERT_TRUE(tap(editor, qtTrId("fui_ok")));
        // The tool stays open after ok; a second tap on its icon closes it.
        if (editor->fui()->openTool() >= 0) {
            ASSERT_TRUE(tap(editor, toolName));
        }
    };
    apply("Adjust", "Exposure", 0.7, "adjust");
    apply("Adjust", "Contrast", 0.35, "adjust");
    // A square crop through the crop view, narrowed by dragging its left edge.
    ASSERT_TRUE(tap(editor, "Crop"));
    ASSERT_TRUE(tap(editor, "1:1"));
    CropOverlay* crop = editor->cropOverlay();
    edit::ViewRect square = crop->cropRect();
    QPoint edge(int(square.x + 1), int(square.y + square.height / 2));
    QTest::mousePress(crop, Qt::LeftButton, {}, edge);
    QTest::mouseMove(crop, edge + QPoint(30, 0));
    QTest::mouseRelease(crop, Qt::LeftButton, {}, edge + QPoint(30, 0));
    ASSERT_TRUE(tap(editor, qtTrId("fui_ok")));
    ASSERT_EQ(editor->engine().count(), 3);

    // The exported recipe repeats the tools' own arguments.
    QTemporaryDir work;
    QString recipePath = work.filePath("recipe.json");
    ASSERT_TRUE(editor->exportRecipe(recipePath));
    QFile recipeFile(recipePath);
    ASSERT_TRUE(recipeFile.open(QIODevice::ReadOnly));
    ZrRecipeParse exported = parseRecipe(recipeFile.readAll().toStdString());
    ASSERT_TRUE(exported.ok()) << exported.error;
    ASSERT_EQ(exported.steps.size(), 3u);
    EXPECT_EQ(exported.steps[0], recipe[0]);
    EXPECT_EQ(exported.steps[1], recipe[1]);
    EXPECT_EQ(exported.steps[2].filter, "crop");

    QSignalSpy closed(&window, &NavigationController::editorClosed);
    ASSERT_TRUE(tap(editor, "Save"));
    ASSERT_TRUE(test::waitFor([&] { return window.currentWidget() == window.saved(); }, 15));
    QString savedPath = window.saved()->path();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(savedPath.endsWith("/a-edit.png")) << savedPath.toStdString();
    EXPECT_FALSE(QFile::exists(inputCopy)) << "the input copy goes with the editor";

    QString expectedPath = work.filePath("expected.png");
    std::string failure;
    ASSERT_TRUE(test::applyWithCommandLine(recipePath, original, expectedPath, &failure)) << failure;
    cv::Mat fromWindow = cv::imread(savedPath.toStdString(), cv::IMREAD_UNCHANGED);
    cv::Mat fromCommandLine = cv::imread(expectedPath.toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(fromWindow.empty());
    ASSERT_FALSE(fromCommandLine.empty());
    // 1:1 keeps its aspect while the edge is dragged: smaller, still square.
    EXPECT_NEAR(fromWindow.cols, fromWindow.rows, 1);
    EXPECT_LT(fromWindow.rows, 300);
    EXPECT_LE(maxDifference(fromWindow, fromCommandLine), 1.0);
}

}  // namespace
