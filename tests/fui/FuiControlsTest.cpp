// The controls, the tool menu and the panels in a real window: what the user sees and what each
// touch, key and wheel turn sends to the tool.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QPainter>
#include <QSvgRenderer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/fui/FuiCells.h"
#include "app/fui/FuiControls.h"
#include "app/fui/FuiDim.h"
#include "app/fui/FuiFilter.h"
#include "app/fui/FuiFilterLut.h"
#include "app/fui/FuiPanel.h"
#include "app/fui/FuiSliderView.h"
#include "app/fui/FuiWidget.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/fui/FuiTestSupport.h"

namespace {

// Each test gets a harness of its own, and with it a new window, tools at their start values and
// empty delegate records, so no test depends on what another has opened or changed.
class FuiControls : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so without a render context
    // each test ends with this message and not with errors further on.
    void SetUp() override { ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString(); }

    // The position is the one in the catalog; at() throws for a position outside the list.
    FuiFilter& tool(int position) { return *harness.fui->tools().at(static_cast<size_t>(position)); }
    // The label the open control shows in the small panel, if one is shown.
    QLabel* shownTitleBox() {
        // isVisibleTo asks whether the label would show along with the root, so the answer depends
        // on the panels and not on the state of the window itself. The first match is returned,
        // and a null pointer means that no title is shown.
        for (QLabel* label : harness.fui->fuiSub->findChildren<QLabel*>())
            if (label->isVisibleTo(&harness.root)) return label;
        return nullptr;
    }
    void wheel(QWidget* target, int delta) {
        QPointF at = QRectF(target->rect()).center();
        // A delta of 120 is one notch of an ordinary mouse wheel. The pixel delta stays empty, so
        // the receiver has to work from the angle.
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers at once and leaves ownership here, which the event on the stack
        // requires. Work the widget has queued in response runs in processEvents, before the
        // caller looks at the result.
        QApplication::sendEvent(target, &event);
        QApplication::processEvents();
    }

    test::FuiHarness harness;
};

// The position of Adjust in the catalog, counted from 0; it must follow if the tools are
// reordered.
constexpr int kAdjust = 3;

TEST_F(FuiControls, MainMenuShowsElevenToolsWithNamesRolesAndTooltips) {
    const std::vector<QString> names = {"HDR", "Looks", "Effects", "Adjust", "Sharpen", "Vignette",
                                        "Crop", "Balance", "Straighten", "Flip", "Rotate"};
    // Each tooltip names the key that opens the tool; no key twice.
    const std::vector<QString> keys = {"H", "L", "E", "A", "K", "V", "C", "B", "T", "F", "R"};
    std::vector<FuiCellBase*> cells = harness.fui->menu->visibleCells();
    std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) { return a->position < b->position; });
    ASSERT_EQ(cells.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(cells[i]->accessibleName(), names[i]);
        EXPECT_EQ(cells[i]->toolTip(), names[i] + " (" + keys[i] + ")");
        EXPECT_EQ(cells[i]->shortcut(), QKeySequence(keys[i]));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(cells[i]);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), names[i]);
        // Left to right in catalog order.
        if (i > 0) EXPECT_GT(cells[i]->x(), cells[i - 1]->x());
    }
}

// The window is 800 x 600 and the bottom bar takes the lowest 48, so it starts at 552. A panel
// opens directly above it: 80 high for thumbnails, which starts at 472 and makes 128 in all, or 48
// high for icons, which makes 96.
TEST_F(FuiControls, PanelsByToolAndTappingTheOpenToolClosesIt) {
    Fui& fui = *harness.fui;
    EXPECT_EQ(fui.fuiMain->geometry(), QRect(0, 600 - 48, 800, 48));
    EXPECT_EQ(fui.panelHeight(), 48);

    harness.tap("Looks");
    EXPECT_TRUE(fui.fuiSubLarge->isVisible());
    EXPECT_FALSE(fui.fuiSub->isVisible());
    EXPECT_EQ(fui.fuiSubLarge->geometry(), QRect(0, 600 - 48 - 80, 800, 80));
    EXPECT_EQ(fui.panelHeight(), 128);
    EXPECT_EQ(harness.delegate.titles.back(), "Looks");
    // The same tap that opened the tool closes it again. Code that taps a tool twice in a row must
    // expect this.
    harness.tap("Looks");
    EXPECT_EQ(fui.openTool(), -1);
    EXPECT_FALSE(fui.fuiSubLarge->isVisible());
    EXPECT_EQ(fui.panelHeight(), 48);

    // Sharpen is its slider, in the bottom bar alone.
    harness.tap("Sharpen");
    EXPECT_FALSE(fui.fuiSub->isVisible());
    EXPECT_EQ(fui.panelHeight(), 48);
    ASSERT_TRUE(harness.openSlider());
    // The slider leaves 68 free at either end of the bar: 800 - 2 * 68 = 664 wide.
    EXPECT_EQ(harness.openSlider()->geometry(), QRect(68, 0, 800 - 136, 48));
    harness.cancel();
    EXPECT_EQ(fui.openTool(), -1);

    harness.tap("Crop");
    EXPECT_TRUE(fui.fuiSub->isVisible());
    EXPECT_EQ(fui.fuiSub->geometry(), QRect(0, 600 - 96, 800, 48));
    EXPECT_EQ(fui.panelHeight(), 96);
    EXPECT_EQ(harness.delegate.cropViews, (std::vector<bool>{true}));
    harness.cancel();
    // The crop view is announced once on opening and once on closing. The full list is compared,
    // so a repeated call would fail too.
    EXPECT_EQ(harness.delegate.cropViews, (std::vector<bool>{true, false}));
}

// The three styles are told apart by who shows the title of an open control: the small panel, the
// delegate, or nobody. The tool's own title reaches the delegate in every case, which is why one
// entry is expected even for HDR and Looks.
TEST_F(FuiControls, ControlTitleStyles) {
    // box: the control's title over the tool's icon menu, none from the delegate.
    harness.tap("HDR");
    harness.tap("Highlights");
    ASSERT_TRUE(shownTitleBox());
    EXPECT_EQ(shownTitleBox()->text(), "Highlights");
    EXPECT_EQ(shownTitleBox()->geometry(), harness.fui->fuiSub->rect());
    EXPECT_EQ(harness.delegate.titles, (std::vector<QString>{"HDR"}));
    // Accepting closes the control only. Adjusting several values of one tool depends on the icon
    // menu coming back with the tool still open.
    harness.ok();
    // The icon menu again, the tool still open.
    EXPECT_EQ(shownTitleBox(), nullptr);
    EXPECT_TRUE(harness.isShown("Highlights"));
    EXPECT_EQ(harness.fui->openTool(), 0);
    harness.tap("HDR");

    // hint: the delegate shows the control's title, the small panel nothing.
    harness.delegate.titles.clear();
    harness.tap("Vignette");
    EXPECT_EQ(shownTitleBox(), nullptr);
    EXPECT_EQ(harness.delegate.titles, (std::vector<QString>{"Vignette"}));
    harness.cancel();

    // none: neither.
    harness.delegate.titles.clear();
    harness.tap("Looks");
    harness.tap("Perth");
    EXPECT_EQ(shownTitleBox(), nullptr);
    EXPECT_EQ(harness.delegate.titles, (std::vector<QString>{"Looks"}));
}

TEST_F(FuiControls, EverySliderChangeReachesTheToolOnceWithTheRawValue) {
    harness.tap("Adjust");
    harness.tap("Exposure");
    FuiSliderView* slider = harness.openSlider();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->accessibleName(), "Exposure");
    FuiFilter& adjust = tool(kAdjust);
    // Opening the tool and the control may already have rendered, so the checks count from here.
    int renders = harness.delegate.renders;

    harness.slide(0.25);
    // Compared exactly: the value must arrive as the slider holds it, with no rounding for
    // display.
    EXPECT_EQ(fuiNumber(adjust.currentArgs, "exposure"), 0.25);
    EXPECT_EQ(harness.delegate.renders, renders + 1);
    harness.slide(0.25);
    EXPECT_EQ(harness.delegate.renders, renders + 1) << "no change, no call";

    // A drag: one call per position the thumb passes, each with the slider's own value.
    renders = harness.delegate.renders;
    QPoint start(slider->width() / 4, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    int moves = 0;
    // Starts 7 pixels beyond the press and stops short of three quarters of the width, so that
    // each step is a new position and the release below has its own.
    for (int x = start.x() + 7; x < slider->width() * 3 / 4; x += 7, ++moves) {
        // In a move event no button changes, hence NoButton, while the left one is listed as held;
        // that is what marks the move as part of a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, start.y()), slider->mapToGlobal(QPointF(x, start.y())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        EXPECT_TRUE(slider->isDragging());
        EXPECT_EQ(fuiNumber(adjust.currentArgs, "exposure"), slider->value());
    }
    // While dragged it reads -100..+100 around the neutral middle.
    EXPECT_EQ(slider->valueText().toStdString(),
              (slider->value() > 0.5 ? "+" : "") + std::to_string(std::lround((slider->value() - 0.5) * 200)));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, start.y()));
    EXPECT_FALSE(slider->isDragging());
    // Each move counts once, and the press and the release together add exactly one call. A second
    // report of the final value on release would show here.
    EXPECT_EQ(harness.delegate.renders, renders + 1 + moves);
}

TEST_F(FuiControls, SliderKeysWheelDoubleClickAndAccessibility) {
    harness.tap("Adjust");
    harness.tap("Contrast");
    FuiSliderView* slider = harness.openSlider();
    ASSERT_TRUE(slider);
    FuiFilter& adjust = tool(kAdjust);
    slider->setFocus();
    // Contrast starts at 0.5. An arrow key moves by 0.01, with Shift by 0.1, and a wheel notch by
    // 0.02: 0.51, 0.61, 0.60, 0.62. The tolerance absorbs the rounding of repeated decimal steps.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_NEAR(fuiNumber(adjust.currentArgs, "contrast"), 0.51, 1e-9);
    QTest::keyClick(slider, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(fuiNumber(adjust.currentArgs, "contrast"), 0.61, 1e-9);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_NEAR(fuiNumber(adjust.currentArgs, "contrast"), 0.60, 1e-9);
    wheel(slider, 120);
    EXPECT_NEAR(fuiNumber(adjust.currentArgs, "contrast"), 0.62, 1e-9);

    // Double-click: back to where the slider started, sent like any move.
    int renders = harness.delegate.renders;
    // Clicked near the right end on purpose: if the click were taken as a plain press, the value
    // would jump close to 1 and not return to 0.5.
    QTest::mouseDClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 20, slider->height() / 2));
    EXPECT_EQ(fuiNumber(adjust.currentArgs, "contrast"), 0.5);
    EXPECT_GT(harness.delegate.renders, renders);

    // Assistive technology sees a slider valued 0..100 and can set it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Contrast");
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 100.0);
    // The accessible range is 0 to 100 and the tool's is 0 to 1, so 25 has to arrive as 0.25, by
    // the same path as a touch.
    value->setCurrentValue(25.0);
    EXPECT_EQ(fuiNumber(adjust.currentArgs, "contrast"), 0.25);

    // Enter accepts, Escape cancels.
    QTest::keyClick(slider, Qt::Key_Return);
    QApplication::processEvents();
    // args holds what has been accepted, currentArgs what the open control shows at the moment.
    // Only Enter or ok carries a value from the one to the other.
    EXPECT_EQ(fuiNumber(adjust.args, "contrast"), 0.25);
    EXPECT_EQ(harness.fui->openWidgetView()->openControlIndex(), -1);
    harness.tap("Saturation");
    harness.slide(0.9);
    QTest::keyClick(harness.openSlider(), Qt::Key_Escape);
    QApplication::processEvents();
    // The slide to 0.9 had reached the preview, yet args keeps the start value because Escape
    // gives it up.
    EXPECT_EQ(fuiNumber(adjust.args, "saturation"), 0.5);
    EXPECT_EQ(harness.fui->openWidgetView()->openControlIndex(), -1);
}

TEST_F(FuiControls, AKeyPressedTwiceInOneBatchAnswersOnce) {
    // Both presses are queued before either is handled, as key repeat on a busy GUI thread does.
    auto pressTwice = [this](Qt::Key key) {
        QWidget* target = harness.openSlider();
        ASSERT_TRUE(target);
        for (int press = 0; press < 2; ++press) {
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        }
        QApplication::processEvents();
        QApplication::processEvents();
    };
    const std::string balance = "balance: r 0.70 g 0.50 b 0.50 presLum 1.00 ";
    harness.tap("Balance");
    harness.tap("Red");
    harness.slide(0.7);
    pressTwice(Qt::Key_Return);
    // A second ok would accept the closed control again, with nothing in it.
    EXPECT_EQ(fuiNumber(tool(7).args, "r"), 0.7);
    harness.tap("Green");
    harness.slide(0.2);
    pressTwice(Qt::Key_Escape);
    EXPECT_EQ(harness.stack(), (std::vector<std::string>{"1 filters", balance}));
    EXPECT_EQ(harness.fui->openTool(), 7) << "the second Escape is not for the tool";
    harness.tap("Balance");

    // A second cancel of sharpen, which pops on cancel, would pop the accepted balance below.
    harness.tap("Sharpen");
    ASSERT_EQ(harness.stack().size(), 3u);
    pressTwice(Qt::Key_Escape);
    EXPECT_EQ(harness.stack(), (std::vector<std::string>{"1 filters", balance}));

    // In a slider set the first Enter closes the item; the second, pressed with it, does not
    // also accept the effect.
    harness.root.resize(1800, 400);
    QApplication::processEvents();
    harness.tap("Effects");
    harness.tap("Fisheye 2");
    harness.tap("Zoom");
    pressTwice(Qt::Key_Return);
    ASSERT_TRUE(harness.fui->openWidgetView()) << "the effect was accepted";
    auto* set = dynamic_cast<FuiSliderSet*>(harness.fui->openWidgetView()->openControlView());
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->currentItem);
}

TEST_F(FuiControls, MenusFillTheGapsBetweenTheirCellsWithTheirOwnColour) {
    auto gapColour = [](QWidget* menu) {
        QImage picture = menu->grab().toImage();
        return picture.pixelColor(2, picture.height() / 2);
    };
    const QColor black(0, 0, 0);
    EXPECT_EQ(gapColour(harness.fui->menu), QColor(34, 34, 34)) << "the main tool menu";
    harness.tap("Adjust");
    ASSERT_TRUE(harness.fui->openWidgetView()->menuView());
    EXPECT_EQ(gapColour(harness.fui->openWidgetView()->menuView()), black) << "a tool's menu";
    harness.tap("Adjust");
    harness.tap("Flip");
    auto* radio = dynamic_cast<FuiRadio*>(harness.fui->openWidgetView()->openControlView());
    ASSERT_TRUE(radio);
    EXPECT_EQ(gapColour(radio->menuView()), black) << "an option list";
}

TEST_F(FuiControls, DoubleClickReturnsASliderToItsStartValue) {
    struct Case {
        const char* tool;
        const char* control;
        const char* item;
        double start;
    };
    // The start value belongs to the control and is neither the middle nor one common number: an
    // effect can bring its own, like 0.7, and a slider in a set has one for its item, like 0.167
    // for the zoom.
    const std::vector<Case> cases = {
        {"HDR", "Highlights", nullptr, 0.2},
        {"Looks", "Seoul", nullptr, 1.0},
        {"Effects", "Glitch 2", nullptr, 0.7},
        {"Effects", "Fisheye 2", "Zoom", 0.167},
        {"Balance", "Blue", nullptr, 0.5},
    };
    // All 21 effects need 21 * 80 = 1680, so at this width none has to be scrolled into view
    // before it is tapped.
    harness.root.resize(1800, 400);
    QApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        harness.tap(c.tool);
        harness.tap(c.control);
        if (c.item) harness.tap(c.item);
        // Moves the slider away first; otherwise a double-click that does nothing would pass.
        harness.slide(0.9);
        FuiSliderView* slider = harness.openSlider();
        ASSERT_TRUE(slider);
        int renders = harness.delegate.renders;
        // A third of the way along matches none of the start values, so a result that merely
        // follows the click is noticed.
        QTest::mouseDClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 3, slider->height() / 2));
        EXPECT_NEAR(slider->value(), c.start, 1e-9);
        EXPECT_GT(harness.delegate.renders, renders);
        // Two rows in succession use Effects. If the tool were still open, the next tap on it
        // would close it.
        harness.fui->closeWidget();
    }
}

TEST_F(FuiControls, OptionListStartsAtItsFirstOptionAndFollowsTheChoice) {
    harness.tap("Crop");
    // Crop has no menu of its own, so the option list is already open as its control after the
    // first tap. The cast fails, and the test stops, if another kind of control is opened.
    auto* radio = dynamic_cast<FuiRadio*>(harness.fui->openWidgetView()->openControlView());
    ASSERT_TRUE(radio);
    EXPECT_EQ(radio->titleLabel()->text(), "Free");
    ASSERT_TRUE(radio->menuView()->cellAt(0));
    EXPECT_TRUE(radio->menuView()->cellAt(0)->isSelected());
    EXPECT_EQ(radio->menuView()->cellAt(0)->accessibleName(), "Free");
    // Assistive technology sees which option is chosen and can choose another.
    QAccessibleInterface* free = QAccessible::queryAccessibleInterface(radio->menuView()->cellAt(0));
    QAccessibleInterface* square = QAccessible::queryAccessibleInterface(radio->menuView()->cellAt(2));
    ASSERT_TRUE(free && square);
    EXPECT_TRUE(free->state().checked);
    EXPECT_FALSE(square->state().checked);
    // Pressing through the accessible interface must have the full effect of a tap: the choice,
    // the checked states and the mode sent to the delegate are all checked below.
    square->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(radio->currentItem, 2);
    EXPECT_TRUE(square->state().checked);
    EXPECT_FALSE(free->state().checked);

    harness.tap("3:4");
    EXPECT_EQ(radio->currentItem, 3);
    EXPECT_EQ(radio->titleLabel()->text(), "3:4");
    EXPECT_TRUE(radio->menuView()->cellAt(3)->isSelected());
    EXPECT_FALSE(radio->menuView()->cellAt(0)->isSelected());
    // Exactly the two choices made here. Opening the list shows Free as selected but sends no mode
    // for it.
    EXPECT_EQ(harness.delegate.cropModes, (std::vector<FuiCrop::Mode>{FuiCrop::Mode::r1_1, FuiCrop::Mode::r3_4}));
}

// A slider set has two levels, the item and the control around it. Cancel and ok act on the inner
// level while an item is open, and only with none open do they reach the control.
TEST_F(FuiControls, SliderSetOkAndCancelCloseTheItemFirst) {
    harness.root.resize(1800, 400);
    harness.fui->updateLayout();
    QApplication::processEvents();
    harness.tap("Effects");
    harness.tap("Fisheye 2");
    auto* set = dynamic_cast<FuiSliderSet*>(harness.fui->openWidgetView()->openControlView());
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->sliderView()->isVisible());
    harness.tap("Zoom");
    ASSERT_TRUE(set->currentItem);
    EXPECT_TRUE(set->sliderView()->isVisible());
    EXPECT_NEAR(set->sliderView()->value(), 0.167, 1e-9);
    // The open item is shown by its slider alone; its cell does not stay marked as it would in an
    // option list.
    EXPECT_FALSE(set->menuView()->cellAt(1)->isSelected());
    harness.cancel();
    EXPECT_FALSE(set->currentItem);
    EXPECT_FALSE(set->sliderView()->isVisible());
    EXPECT_EQ(harness.fui->openWidgetView()->openControlView(), set) << "the control stays open";
    harness.tap("Pan");
    // The first ok accepts the pan and returns to the three items; the second, with no item open,
    // accepts the effect.
    harness.ok();
    EXPECT_EQ(harness.fui->openWidgetView()->openControlView(), set);
    harness.ok();
    // Accepting an effect finishes the tool.
    EXPECT_EQ(harness.fui->openTool(), -1);
}

TEST_F(FuiControls, TurningRotatesIconsAndCellsButNotTheSlider) {
    harness.tap("Crop");
    auto* radio = dynamic_cast<FuiRadio*>(harness.fui->openWidgetView()->openControlView());
    ASSERT_TRUE(radio);
    harness.fui->setSubviewRotation(90);
    // Cells of both menus are gathered, the main one and the option list, since the angle has to
    // reach nested menus as well.
    std::vector<FuiCellBase*> cells = harness.fui->menu->visibleCells();
    for (FuiCellBase* cell : radio->menuView()->visibleCells()) cells.push_back(cell);
    // The cells may take some time to turn, so the test waits for the final angle and does not
    // check it straight away.
    EXPECT_TRUE(test::waitFor([&] {
        return std::all_of(cells.begin(), cells.end(), [](FuiCellBase* cell) { return cell->contentRotation() == 90; });
    }, 2));
    EXPECT_EQ(radio->okButton()->rotation(), 90);
    EXPECT_EQ(radio->cancelButton()->rotation(), 90);
    harness.cancel();
    // A control opened later takes the angle too.
    harness.tap("Sharpen");
    FuiControl* slider = harness.fui->openWidgetView()->openControlView();
    EXPECT_EQ(slider->okButton()->rotation(), 90);
    harness.fui->setSubviewRotation(0);
    // Checked without waiting: the buttons of an open control take a new angle at once.
    EXPECT_EQ(slider->okButton()->rotation(), 0);
}

TEST_F(FuiControls, IconsAreDrawnAtTheScreensPixelDensity) {
    FuiCellBase* cell = harness.fui->menu->cellAt(0);
    ASSERT_TRUE(cell);
    double ratio = cell->devicePixelRatioF();
    // A focus mark would be part of the grabbed image and would count as a difference from the
    // drawing.
    cell->clearFocus();
    QImage shown = cell->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The grabbed image is measured in device pixels: at a ratio of 2, a cell of 48 gives 96 on
    // each side.
    int side = static_cast<int>(FuiDim::iconCellSize * ratio);
    ASSERT_EQ(shown.size(), QSize(side, side));
    // The drawing rendered straight at the cell's pixel size, over the cell's background.
    QImage reference(side, side, QImage::Format_ARGB32);
    // The corner pixel stands for the background, so the drawing must leave that corner empty.
    reference.fill(shown.pixel(0, 0));
    QSvgRenderer drawing(QStringLiteral(":/fui/icons/hdr.svg"));
    ASSERT_TRUE(drawing.isValid());
    QPainter painter(&reference);
    drawing.render(&painter, QRectF(0, 0, side, side));
    // Painting must be finished before the pixels are read below.
    painter.end();
    int worst = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            QRgb a = shown.pixel(x, y), b = reference.pixel(x, y);
            // Keeps the largest difference of any colour channel over all pixels. A mean would
            // hide errors that occur only along the edges, where a scaled icon goes wrong.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    // Antialiasing may differ by a few levels; an icon scaled up from fewer pixels is off by
    // far more along every edge.
    EXPECT_LE(worst, 24) << "at a pixel ratio of " << ratio;
}

TEST_F(FuiControls, KeyboardReachesEveryEntryOfAScrollingMenu) {
    harness.tap("Looks");
    FuiMenuView* menu = harness.fui->openWidgetView()->menuView();
    menu->focusPosition(0);
    // The focus moves to another cell with each key, so the receiver is looked up anew every time;
    // keys sent to the first cell would not follow it.
    for (int step = 0; step < 30; ++step) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    auto* focused = qobject_cast<FuiCellBase*>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->position, 30);
    EXPECT_EQ(focused->accessibleName(), FuiFilterLut::FILTERS[30].name);
    // Focus alone is not enough: the menu must have scrolled until the whole cell lies inside the
    // viewport.
    EXPECT_GE(focused->x(), 0);
    EXPECT_LE(focused->x() + focused->width(), menu->viewport()->width());
    QTest::keyClick(focused, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(harness.fui->openWidgetView()->openControlIndex(), 30);
    // Opening the look by keyboard also applies it: the last entry of the stack carries the id at
    // position 30 and the start value of 1.
    EXPECT_EQ(harness.stack().back(), "lut: id " + std::to_string(FuiFilterLut::FILTERS[30].id) + " val 1.00");
}

TEST_F(FuiControls, WheelOverAThumbnailMenuScrollsIt) {
    harness.tap("Looks");
    FuiMenuView* menu = harness.fui->openWidgetView()->menuView();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->scrollOffset(), 0);
    wheel(menu->viewport(), -120);
    // One notch moves the menu by exactly one thumbnail, and the opposite notch brings it back to
    // the start.
    EXPECT_EQ(menu->scrollOffset(), FuiDim::thumbCellSize);
    wheel(menu->viewport(), 120);
    EXPECT_EQ(menu->scrollOffset(), 0);
}

}  // namespace
