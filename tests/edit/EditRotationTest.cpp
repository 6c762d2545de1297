// The editor held sideways: an orientation source turned by hand stands in for a phone's sensor.
// The preview keeps its place on screen with its view turned and its sides swapped, renders
// again, keeps the crop relative to the image, and the controls turn with it; nothing of the
// edit is lost. A desktop never turns.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/base/DlgBubble.h"
#include "app/base/OrientationSource.h"
#include "app/base/Touchable.h"
#include "app/edit/CropOverlay.h"
#include "app/edit/EditViewController.h"
#include "app/fui/FuiCells.h"
#include "engine/api/Engine.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/edit/EditFixture.h"
#include "tests/library/LibraryFixture.h"

namespace {

using Device = OrientationSource::Device;
using test::brightCentre;

// Starts at portrait and changes only through turn(), so a test decides exactly when the editor
// hears of a new orientation.
class HandTurnedSource final : public OrientationSource {
public:
    Device orientation() const override { return mDevice; }
    void turn(Device device) {
        // The value is stored before the signal goes out, so a slot that asks orientation()
        // instead of reading the argument already gets the new one.
        mDevice = device;
        emit orientationChanged(device);
    }

private:
    Device mDevice = Device::portrait;
};

// The screens made while it lives follow source.
struct InstalledSource {
    // Only the address is handed over, so the source has to be declared before this guard and
    // destroyed after it.
    explicit InstalledSource(OrientationSource* source) { OrientationSource::install(source); }
    // Withdraws the pointer while the source still exists; without it a later test would find a
    // source that is gone.
    ~InstalledSource() { OrientationSource::install(nullptr); }
    // A copy's destructor would uninstall the source while the first guard still counts on it.
    InstalledSource(const InstalledSource&) = delete;
    InstalledSource& operator=(const InstalledSource&) = delete;
};

class EditRotation : public test::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        if (HasFatalFailure()) return;
        editor = openEditor();
        ASSERT_FALSE(HasFailure()) << "the editor never showed its first frame";
    }

    // Closes the editor while the temporary folder and the installed source are still there.
    void TearDown() override { editor.reset(); }

    // Turns the device and, when the editor turns, waits for the frame drawn for it.
    void turn(Device device) {
        double before = editor->subviewRotation();
        // Made before the turn, so that a frame shown while the signal is still being handled
        // counts too.
        QSignalSpy frames(editor->previewView(), &Preview::frameShown);
        source.turn(device);
        // The rotation is read straight after the signal, so it has to change within it. When it
        // does not change, as from portrait to faceUp, no new frame is awaited, since the wait
        // would only run out.
        if (editor->subviewRotation() != before) {
            EXPECT_TRUE(test::waitFor([&] { return frames.count() > 0; }, 5)) << "rendered again";
        }
        QApplication::processEvents();
    }

    HandTurnedSource source;
    InstalledSource installed{&source};
    std::unique_ptr<EditViewController> editor;
};

TEST_F(EditRotation, TheDeviceTurnsThePreviewAndTheControls) {
    // The steps build on each other: faceUp, faceDown and unknown keep the rotation reached
    // before, so they follow 0 and 90 on purpose. The last step leaves the editor at 90 for the
    // checks after the loop.
    struct Step {
        Device device;
        double rotation;
    } steps[] = {
        {Device::faceUp, 0},    {Device::landscapeLeft, 90},       {Device::faceDown, 90}, {Device::unknown, 90},
        {Device::landscapeRight, -90}, {Device::portraitUpsideDown, 0}, {Device::landscapeLeft, 90},
    };
    Preview* preview = editor->previewView();
    QSize widget = preview->size();
    // Pushed straight onto the engine, past the tools; this is the one edit whose survival is
    // counted after each turn.
    editor->engine().push("adjust", {{"exposure", 0.6}});
    editor->requestRender();
    QPointF upright = brightCentre(preview->grabFramebuffer());
    // The later checks tell the corners apart by which half the block is in, so it has to begin in
    // the upper left.
    ASSERT_LT(upright.x(), 0.5);
    ASSERT_LT(upright.y(), 0.5);
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.device));
        turn(step.device);
        ASSERT_EQ(editor->subviewRotation(), step.rotation);
        EXPECT_EQ(preview->size(), widget) << "the same place on screen";
        // Both 90 and -90 swap the sides: a widget of 800 by 500 has a turned view of 500 by 800.
        bool sideways = step.rotation != 0;
        edit::ViewSize view = preview->viewSize();
        EXPECT_EQ(view.width, sideways ? widget.height() : widget.width());
        EXPECT_EQ(view.height, sideways ? widget.width() : widget.height());
        // The drawable is measured in device pixels: at a ratio of 2, a view 500 wide needs 1000.
        ZrSize drawable = preview->glLayer()->drawableSize();
        double ratio = preview->devicePixelRatioF();
        EXPECT_EQ(drawable.width, std::lround(view.width * ratio)) << "the engine draws the turned view";
        EXPECT_EQ(drawable.height, std::lround(view.height * ratio));
        // The photo's top-left block, as the user sees it: turned clockwise it is at the top right,
        // counter-clockwise at the bottom left.
        QPointF block = brightCentre(preview->grabFramebuffer());
        if (step.rotation == 0) {
            EXPECT_NEAR(block.x(), upright.x(), 0.02);
            EXPECT_NEAR(block.y(), upright.y(), 0.02);
        } else if (step.rotation == 90) {
            EXPECT_GT(block.x(), 0.5);
            EXPECT_LT(block.y(), 0.5);
        } else {
            EXPECT_LT(block.x(), 0.5);
            EXPECT_GT(block.y(), 0.5);
        }
        // The controls turn with it, each over 0.2 s.
        EXPECT_TRUE(test::waitFor([&] {
            for (TouchableImageView* button : editor->topBar()->buttons)
                if (button->contentRotation() != step.rotation) return false;
            // Hidden cells are passed over; the wait ends when each visible one has reached the
            // exact angle.
            for (FuiCellBase* cell : editor->findChildren<FuiCellBase*>())
                if (cell->isVisibleTo(editor.get()) && cell->contentRotation() != step.rotation) return false;
            return true;
        }, 2));
        EXPECT_EQ(editor->engine().count(), 1) << "the edit survives";
    }

    // The comparison's "Before" label sits at the turned photo's top-left: the screen's top right.
    ASSERT_EQ(editor->subviewRotation(), 90);
    editor->onSplit();
    QApplication::processEvents();
    auto* before = preview->findChild<QLabel*>("beforeLabel");
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->isVisibleTo(preview));
    EXPECT_GT(before->geometry().center().x(), widget.width() / 2);
    EXPECT_LT(before->geometry().center().y(), widget.height() / 2);
    // Two more presses finish the cycle through top/bottom back to the plain view before the tools
    // are opened.
    editor->onSplit();
    editor->onSplit();

    // No tool titles while sideways.
    ASSERT_TRUE(test::tap(editor.get(), "Adjust"));
    ASSERT_TRUE(test::tap(editor.get(), "Exposure"));
    EXPECT_TRUE(editor->fuiTitle()->isHidden());
}

TEST_F(EditRotation, TheCropStaysWhereItWasOnTheImage) {
    ASSERT_TRUE(test::tap(editor.get(), "Crop"));
    CropOverlay* crop = editor->cropOverlay();
    ASSERT_TRUE(crop->isCropping());
    edit::ViewRect limits = crop->limits();
    // Two points inside the corner, to take hold of its handle.
    QPoint from(int(limits.x + 2), int(limits.y + 2));
    // A quarter across but a fifth down, so that swapped axes would show. With limits of 400 by
    // 300 the drag is 98 by 58 points, which gives 0.245 and about 0.193, both within the
    // tolerance.
    QPoint to(int(limits.x + limits.width / 4), int(limits.y + limits.height / 5));
    QTest::mousePress(crop, Qt::LeftButton, {}, from);
    QTest::mouseMove(crop, to);
    QTest::mouseRelease(crop, Qt::LeftButton, {}, to);
    edit::CropFractions chosen = crop->cropArgs();
    ASSERT_NEAR(chosen.x, 0.25, 0.02);
    ASSERT_NEAR(chosen.y, 0.2, 0.02);

    turn(Device::landscapeLeft);
    // The narrower turned view holds a smaller picture.
    ASSERT_TRUE(test::waitFor([&] { return crop->limits().width < limits.width - 1; }, 3))
        << "laid out again in the turned view";
    edit::ViewRect turned = crop->limits();
    EXPECT_NEAR(turned.width / turned.height, 320.0 / 240.0, 0.01) << "still the image's shape";
    EXPECT_LE(turned.x + turned.width, crop->viewSize().width + 0.5);
    EXPECT_LE(turned.y + turned.height, crop->viewSize().height + 0.5);
    // Compared as fractions of the image, because the same crop covers fewer points in the smaller
    // picture.
    EXPECT_NEAR(crop->cropArgs().x, chosen.x, 0.01);
    EXPECT_NEAR(crop->cropArgs().y, chosen.y, 0.01);
    EXPECT_NEAR(crop->cropArgs().w, chosen.w, 0.01);
    EXPECT_NEAR(crop->cropArgs().h, chosen.h, 0.01);

    // A drag reads the turned view: its point (x, y) lies at (width - y, x) of the widget.
    edit::ViewRect rect = crop->cropRect();
    double widgetWidth = crop->width();
    // In a widget 700 wide, the view's point (100, 200) lies at (500, 100). Moving right in the
    // view is therefore moving down on the widget.
    auto onScreen = [&](double x, double y) { return QPoint(int(std::lround(widgetWidth - y)), int(std::lround(x))); };
    // Takes the left edge at half its height, away from the corners, so that only x should change.
    QTest::mousePress(crop, Qt::LeftButton, {}, onScreen(rect.x + 1, rect.y + rect.height / 2));
    QTest::mouseMove(crop, onScreen(rect.x + 31, rect.y + rect.height / 2));
    QTest::mouseRelease(crop, Qt::LeftButton, {}, onScreen(rect.x + 31, rect.y + rect.height / 2));
    EXPECT_NEAR(crop->cropRect().x, rect.x + 30, 1.5) << "the left edge moved right in the turned view";
    EXPECT_NEAR(crop->cropRect().y, rect.y, 0.5);
    // The drag has changed the crop, so the turn back is measured against this one and no longer
    // against chosen.
    edit::CropFractions narrowed = crop->cropArgs();

    turn(Device::portrait);
    ASSERT_TRUE(test::waitFor([&] { return std::abs(crop->limits().height - limits.height) < 0.5; }, 3));
    EXPECT_NEAR(crop->cropArgs().x, narrowed.x, 0.01);
    EXPECT_NEAR(crop->cropArgs().w, narrowed.w, 0.01);
    ASSERT_TRUE(test::tap(editor.get(), qtTrId("fui_ok")));
    std::vector<ZrRecipeStep> recipe;
    // The predicate also stores what it reads, so recipe holds the single step once the wait
    // succeeds.
    ASSERT_TRUE(test::waitFor([&] { return (recipe = editor->engine().getRecipe()).size() == 1; }, 5));
    ASSERT_EQ(recipe[0].filter, "crop");
    // at() throws when the argument is missing and get() when it is not a double, so either would
    // fail the test too.
    EXPECT_NEAR(std::get<double>(recipe[0].args.at("x")), narrowed.x, 0.01);
    EXPECT_NEAR(std::get<double>(recipe[0].args.at("w")), narrowed.w, 0.01);
}

TEST(EditOpenedSideways, StartsTurned) {
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    HandTurnedSource source;
    source.turn(Device::landscapeRight);
    InstalledSource installed(&source);
    QTemporaryDir temp;
    QString input = temp.filePath("input.png");
    ASSERT_TRUE(test::writeGradientPng(input, 320, 240));
    {
        EditViewController editor(input, temp.filePath("saved"), test::librarySaver(qApp));
        editor.resize(800, 600);
        editor.show();
        EXPECT_TRUE(test::waitFor([&] { return editor.isReady(); })) << "no first frame";
        EXPECT_EQ(editor.subviewRotation(), -90) << "the first layout follows the device";
        EXPECT_EQ(editor.previewView()->viewSize().width, editor.previewView()->height());
    }
}

TEST(DesktopOrientation, NeverTurns) {
    DesktopOrientationSource desktop;
    EXPECT_EQ(desktop.orientation(), OrientationSource::Device::portrait);
    // Compares addresses: two calls have to return the same object, or a connection made to one
    // would miss the signals of the other.
    EXPECT_EQ(&OrientationSource::current(), &OrientationSource::current());
    // Also depends on the earlier tests having withdrawn their own source through InstalledSource.
    EXPECT_EQ(OrientationSource::current().orientation(), OrientationSource::Device::portrait)
        << "the application's source is the desktop's";
}

}  // namespace
