// The tools as a desktop user meets them in a real window, driven by keys and the mouse through
// the window system: each tool's key opens it, the rotation icons turn the way they say, the
// straighten bubble reads the angle the photo gets, the crop shows its guides and size and keeps
// its box where the user put it, and the keyboard focus stays visible and where it was.

#include <cmath>

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/edit/CropOverlay.h"
#include "app/edit/EditViewController.h"
#include "app/fui/Fui.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiPanel.h"
#include "app/fui/FuiSliderView.h"
#include "app/fui/FuiWidget.h"
#include "engine/api/Engine.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/edit/EditFixture.h"
#include "tests/library/LibraryFixture.h"

namespace {

using test::brightCentre;
using test::findNamed;
using test::tap;

// WCAG relative luminance and contrast ratio of two opaque colours.
double luminance(QRgb colour) {
    auto linear = [](int channel) {
        double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the pixels that the focus changes whose colour stands out from the unfocused
// picture's colour at the same place by at least 3:1; NaN when the focus changes nothing.
double ringContrastShare(const QImage& focused, const QImage& unfocused) {
    int changed = 0, contrasted = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            QRgb with = focused.pixel(x, y), without = unfocused.pixel(x, y);
            if (with == without) continue;
            ++changed;
            if (contrast(with, without) >= 3.0) ++contrasted;
        }
    return changed > 0 ? double(contrasted) / changed : std::nan("");
}

// Which way a rotation icon's arrow runs: its head sits on the circle's top, pointing along the
// turn, so the ink of the row through the top lies right of the centre for a clockwise turn.
double topRowInkCentre(const QImage& icon) {
    double sum = 0, n = 0;
    int from = int(icon.height() * 5.6 / 24), to = int(icon.height() * 6.4 / 24);
    for (int y = from; y <= to; ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qGray(icon.pixel(x, y)) > 160) {
                sum += x;
                ++n;
            }
    return n > 0 ? sum / n / icon.width() : -1;
}

int countNonTransparent(const QImage& image, int column, int fromRow, int toRow) {
    int n = 0;
    for (int y = fromRow; y <= toRow; ++y)
        if (qAlpha(image.pixel(column, y)) > 0) ++n;
    return n;
}

class EditTools : public test::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        if (HasFatalFailure()) return;
        editor = openEditor();
        ASSERT_FALSE(HasFailure()) << "the editor never showed its first frame";
    }

    void TearDown() override { editor.reset(); }

    // A key pressed and released on the window, as the keyboard sends it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(editor->windowHandle(), key, modifiers);
        QApplication::processEvents();
    }

    // The tool a key opens; the button's shortcut clicks it a moment later.
    bool openByKey(Qt::Key key, int tool) {
        press(key);
        return test::waitFor([&] { return editor->fui()->openTool() == tool; }, 2);
    }

    QWidget* focused() const { return QApplication::focusWidget(); }

    std::unique_ptr<EditViewController> editor;
};

constexpr int kLooks = 1;
constexpr int kAdjust = 3;
constexpr int kVignette = 5;
constexpr int kCrop = 6;
constexpr int kStraighten = 8;
constexpr int kRotate = 10;

TEST_F(EditTools, RotateIconsTurnTheWayTheirNamesSayAndThePhotoFollows) {
    ASSERT_TRUE(openByKey(Qt::Key_R, kRotate));
    QWidget* right = findNamed(editor.get(), "90° right");
    QWidget* left = findNamed(editor.get(), "90° left");
    ASSERT_TRUE(right && left);
    EXPECT_GT(topRowInkCentre(right->grab().toImage()), 0.5) << "a clockwise arrow for 90° right";
    EXPECT_LT(topRowInkCentre(left->grab().toImage()), 0.5) << "an anticlockwise arrow for 90° left";

    QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        QPointF block = brightCentre(editor->previewView()->grabFramebuffer());
        return block.x() > 0.5 && block.y() < 0.5;
    }, 5)) << "turned clockwise the photo's top-left is at the top right";
    QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_TRUE(test::waitFor([&] {
        QPointF block = brightCentre(editor->previewView()->grabFramebuffer());
        return block.x() < 0.5 && block.y() > 0.5;
    }, 5)) << "turned anticlockwise it is at the bottom left";
}

TEST_F(EditTools, StraightenShowsTheAppliedAngleInDegreesAndAGridOverThePhoto) {
    ASSERT_TRUE(openByKey(Qt::Key_T, kStraighten));
    FuiSliderView* slider = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        for (FuiSliderView* view : editor->findChildren<FuiSliderView*>())
            if (view->isVisibleTo(editor.get())) slider = view;
        return slider != nullptr;
    }, 2));
    CropOverlay* overlay = editor->cropOverlay();
    EXPECT_FALSE(overlay->isVisible()) << "no grid before the slider moves";

    // Grabbed at the knob (the middle) and dragged a little to the right.
    QPoint knob = slider->rect().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    double trackWidth = slider->width() - 2 * 15.0;
    QPoint to(knob.x() + int(std::lround(0.055 * trackWidth)), knob.y());
    QTest::mouseMove(slider, to);
    QApplication::processEvents();
    ASSERT_TRUE(slider->isDragging());
    double position = slider->value();
    double degrees = 20 - 40 * position;
    ASSERT_LT(degrees, -1);
    QString expected = QString::number(std::round(degrees * 10) / 10, 'f', 1) + "°";
    EXPECT_EQ(slider->valueText(), expected) << "the angle the photo gets, with its sign";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Value), expected) << "read out alike";

    ASSERT_TRUE(overlay->isShowingPhotoGrid());
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the grid takes no touches";
    QImage grid = overlay->grab().toImage();
    // The photo (4:3) fitted in the view; the grid divides it in sixths.
    edit::ViewSize view = overlay->viewSize();
    edit::ViewSize photo = edit::fittedImageSize(view, 320.0 / 240.0);
    double left = (view.width - photo.width) / 2;
    int top = int((view.height - photo.height) / 2) + 2;
    int bottom = int((view.height + photo.height) / 2) - 2;
    int line = int(std::lround(left + photo.width / 6));
    int between = int(std::lround(left + photo.width / 12));
    EXPECT_GT(countNonTransparent(grid, line, top, bottom) + countNonTransparent(grid, line - 1, top, bottom),
              (bottom - top) / 2);
    EXPECT_LT(countNonTransparent(grid, between, top, bottom), (bottom - top) / 4);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);

    ASSERT_TRUE(tap(editor.get(), qtTrId("fui_ok")));
    EXPECT_FALSE(overlay->isVisible()) << "the grid goes with the tool";
    ASSERT_TRUE(test::waitFor([&] { return editor->engine().getRecipe().size() == 1; }, 3));
    ZrRecipeStep step = editor->engine().getRecipe().front();
    EXPECT_EQ(step.filter, "freeRot");
    EXPECT_NEAR(std::get<double>(step.args.at("rot")), degrees, 1e-6) << "the saved angle has the bubble's sign";
}

TEST_F(EditTools, CropShowsThirdsWhileDraggingItsSizeInPixelsAndKeepsTheBoxWhereItWas) {
    ASSERT_TRUE(openByKey(Qt::Key_C, kCrop));
    CropOverlay* crop = editor->cropOverlay();
    ASSERT_TRUE(crop->isCropping());
    EXPECT_EQ(crop->outputSizeText(), "320 × 240") << "the whole photo";
    EXPECT_TRUE(crop->accessibleDescription().endsWith(", 320 × 240")) << "heard with the handle";

    // The right edge dragged in by a quarter of the image, held there.
    edit::ViewRect limits = crop->limits();
    QPoint edge(int(limits.right() - 1), int(limits.y + limits.height / 2));
    QPoint in(int(limits.x + limits.width * 0.75), edge.y());
    QImage idle = crop->grab().toImage();
    QTest::mousePress(crop, Qt::LeftButton, {}, edge);
    QTest::mouseMove(crop, in);
    QApplication::processEvents();
    ASSERT_TRUE(crop->isDragging());
    edit::ViewRect rect = crop->cropRect();
    QImage dragging = crop->grab().toImage();
    // A third of the way across, away from the handles and the size label.
    int third = int(std::lround(rect.x + rect.width / 3));
    int rowFrom = int(rect.y + rect.height * 0.2), rowTo = int(rect.y + rect.height * 0.4);
    auto lineShows = [&](const QImage& image) {
        int lighter = 0;
        for (int y = rowFrom; y <= rowTo; ++y)
            for (int x = third - 1; x <= third; ++x)
                if (qAlpha(image.pixel(x, y)) > 60) ++lighter;
        return lighter > (rowTo - rowFrom) / 2;
    };
    EXPECT_TRUE(lineShows(dragging)) << "thirds while dragging";
    EXPECT_FALSE(lineShows(idle)) << "no thirds before";
    QTest::mouseRelease(crop, Qt::LeftButton, {}, in);
    EXPECT_FALSE(lineShows(crop->grab().toImage())) << "no thirds after";
    edit::CropFractions chosen = crop->cropArgs();
    EXPECT_EQ(crop->outputSizeText(), QString("%1 × %2").arg(int(float(chosen.w) * 320)).arg(int(float(chosen.h) * 240)));
    EXPECT_NEAR(chosen.w, 0.75, 0.02);
    EXPECT_TRUE(crop->accessibleDescription().endsWith(crop->outputSizeText()));

    // A preset keeps the box's centre; 4:5 and 5:4 are among them.
    ASSERT_TRUE(findNamed(editor.get(), "5:4"));
    edit::ViewRect before = crop->cropRect();
    ASSERT_TRUE(tap(editor.get(), "4:5"));
    edit::ViewRect portrait = crop->cropRect();
    EXPECT_NEAR(portrait.width / portrait.height, 0.8, 1e-6);
    EXPECT_NEAR(portrait.x + portrait.width / 2, before.x + before.width / 2, 0.5);
    EXPECT_NEAR(portrait.y + portrait.height / 2, before.y + before.height / 2, 0.5);

    // A square moved up against the photo's top border: dragging its right edge out grows it
    // downwards.
    ASSERT_TRUE(tap(editor.get(), "1:1"));
    edit::ViewRect large = crop->cropRect();
    QPoint corner(int(large.right() - 1), int(large.bottom() - 1));
    QPoint smallerCorner(corner.x() - 100, corner.y() - 100);
    QTest::mousePress(crop, Qt::LeftButton, {}, corner);
    QTest::mouseMove(crop, smallerCorner);
    QTest::mouseRelease(crop, Qt::LeftButton, {}, smallerCorner);
    edit::ViewRect square = crop->cropRect();
    ASSERT_NEAR(square.width, square.height, 0.5);
    QPoint inside(int(square.x + square.width / 2), int(square.y + square.height / 2));
    QPoint up(inside.x(), inside.y() - 200);
    QTest::mousePress(crop, Qt::LeftButton, {}, inside);
    QTest::mouseMove(crop, up);
    QTest::mouseRelease(crop, Qt::LeftButton, {}, up);
    edit::ViewRect smaller = crop->cropRect();
    ASSERT_NEAR(smaller.y, limits.y, 0.5);
    ASSERT_LT(smaller.bottom(), limits.bottom() - 40);
    ASSERT_LT(smaller.right(), limits.right() - 40);
    QPoint right(int(smaller.right() - 1), int(smaller.y + smaller.height / 2));
    QPoint out(right.x() + 30, right.y());
    QTest::mousePress(crop, Qt::LeftButton, {}, right);
    QTest::mouseMove(crop, out);
    QTest::mouseRelease(crop, Qt::LeftButton, {}, out);
    edit::ViewRect grown = crop->cropRect();
    EXPECT_GT(grown.width, smaller.width + 25) << "the edge follows the pointer";
    EXPECT_NEAR(grown.height, grown.width, 0.5) << "still square";
    EXPECT_NEAR(grown.y, limits.y, 0.5) << "grown downwards from the top border";
}

TEST_F(EditTools, KeysOpenToolsAndFocusReturnsToTheBarItCameFrom) {
    // A tool with a menu: ok returns the focus to the entry of its menu.
    ASSERT_TRUE(openByKey(Qt::Key_A, kAdjust));
    ASSERT_TRUE(tap(editor.get(), "Exposure"));
    ASSERT_TRUE(tap(editor.get(), qtTrId("fui_ok")));
    ASSERT_EQ(editor->fui()->openTool(), kAdjust);
    ASSERT_TRUE(test::waitFor([&] { return focused() && focused()->accessibleName() == "Exposure"; }, 2))
        << (focused() ? focused()->accessibleName().toStdString() : "no focus");
    // Cancel does the same.
    ASSERT_TRUE(tap(editor.get(), "Contrast"));
    ASSERT_TRUE(tap(editor.get(), qtTrId("fui_cancel")));
    EXPECT_TRUE(test::waitFor([&] { return focused() && focused()->accessibleName() == "Contrast"; }, 2));
    // Its key again closes it.
    press(Qt::Key_A);
    ASSERT_TRUE(test::waitFor([&] { return editor->fui()->openTool() == -1; }, 2));

    // A tool without a menu closes on ok: the focus is on its icon in the tools' bar.
    ASSERT_TRUE(openByKey(Qt::Key_V, kVignette));
    ASSERT_TRUE(tap(editor.get(), qtTrId("fui_ok")));
    ASSERT_EQ(editor->fui()->openTool(), -1);
    EXPECT_TRUE(test::waitFor([&] { return focused() && focused()->accessibleName() == "Vignette"; }, 2));
    ASSERT_TRUE(openByKey(Qt::Key_C, kCrop));
    ASSERT_TRUE(tap(editor.get(), qtTrId("fui_cancel")));
    EXPECT_TRUE(test::waitFor([&] { return focused() && focused()->accessibleName() == "Crop"; }, 2));
    // Escape in the crop view, where the rectangle has the keyboard.
    ASSERT_TRUE(openByKey(Qt::Key_C, kCrop));
    ASSERT_TRUE(test::waitFor([&] { return focused() == editor->cropOverlay(); }, 2));
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return editor->fui()->openTool() == -1; }, 2));
    EXPECT_TRUE(test::waitFor([&] { return focused() && focused()->accessibleName() == "Crop"; }, 2));
    // A tool's own ok, after its slider's: the focus still comes back to the icon.
    ASSERT_TRUE(openByKey(Qt::Key_H, 0));
    ASSERT_TRUE(tap(editor.get(), "Tone"));
    ASSERT_TRUE(tap(editor.get(), qtTrId("fui_ok")));
    ASSERT_TRUE(tap(editor.get(), qtTrId("fui_ok")));
    ASSERT_TRUE(test::waitFor([&] { return editor->fui()->openTool() == -1; }, 2));
    EXPECT_TRUE(test::waitFor([&] { return focused() && focused()->accessibleName() == "HDR"; }, 2));
}

TEST_F(EditTools, ArrowsMoveAlongTheLooksStripUnderAPlainlyVisibleFocusRing) {
    ASSERT_TRUE(openByKey(Qt::Key_L, kLooks));
    // Tab from the tools' bar into the strip.
    FuiThumbCell* start = nullptr;
    for (int i = 0; i < 40 && !start; ++i) {
        press(Qt::Key_Tab);
        start = qobject_cast<FuiThumbCell*>(focused());
    }
    ASSERT_TRUE(start) << "the strip is reachable with Tab";
    int position = start->position;
    for (int i = 0; i < 3; ++i) press(Qt::Key_Right);
    auto* now = qobject_cast<FuiThumbCell*>(focused());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->position, position + 3);
    press(Qt::Key_Left);
    now = qobject_cast<FuiThumbCell*>(focused());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->position, position + 2);
    EXPECT_EQ(editor->fui()->openWidgetView()->openControlIndex(), -1) << "moving opens no look";

    // The ring on a thumbnail, then on a tool's icon in the bar, then on a thumbnail's white
    // selection frame.
    auto ringShare = [&](QWidget* cell) {
        cell->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QImage with = cell->grab().toImage();
        editor->previewView()->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QImage without = cell->grab().toImage();
        return ringContrastShare(with, without);
    };
    EXPECT_GE(ringShare(now), 0.95);
    QWidget* tool = findNamed(editor->fui()->fuiMain, "Looks");
    ASSERT_TRUE(tool);
    EXPECT_GE(ringShare(tool), 0.95);
    QTest::mouseClick(now, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return editor->fui()->openWidgetView()->openControlIndex() >= 0; }, 2));
    auto* selected = qobject_cast<FuiThumbCell*>(editor->fui()->openWidgetView()->menuView()->cellAt(position + 2));
    ASSERT_TRUE(selected && selected->isSelected());
    EXPECT_GE(ringShare(selected), 0.95);
}

}  // namespace
