// The preview's gestures, touches and zoom-back animation, on a real widget in a real window,
// with a delegate that records what the controller would be told.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>

#include "app/edit/Preview.h"
#include "app/edit/ZoomAnimator.h"
#include "tests/app/QtTestEnvironment.h"

namespace {

using edit::Zoom;

// Keeps the zooms in the order they were reported, so back() is the latest live zoom and an empty
// vector proves that none was reported. Splits and ends are plain counts, which tests compare
// before and after a step.
class RecordingDelegate : public PreviewDelegate {
public:
    void splitChanged() override { ++splits; }
    void zoomChanged(const Zoom& zoom) override { zooms.push_back(zoom); }
    void zoomEnded() override { ++ends; }

    int splits = 0;
    int ends = 0;
    std::vector<Zoom> zooms;
};

// The pans are fractions of the view's size, not points, so a tolerance of 1e-6 is far below one
// pixel.
void expectZoom(const Zoom& actual, const Zoom& expected, const char* what) {
    EXPECT_NEAR(actual.scale, expected.scale, 1e-9) << what;
    EXPECT_NEAR(actual.panx, expected.panx, 1e-6) << what;
    EXPECT_NEAR(actual.pany, expected.pany, 1e-6) << what;
}

// Gives each test a fresh preview of 400 x 600 with a 3:2 image, which fits at 400 x 266.7. The
// pan limits and split positions in the tests follow from these sizes.
class PreviewGestures : public ::testing::Test {
protected:
    void SetUp() override {
        // A QWidget cannot be built without a QApplication. A fatal failure here also keeps the
        // test body from running with a null preview.
        ASSERT_NE(qApp, nullptr) << test::renderContextError().toStdString();
        preview = std::make_unique<Preview>(&delegate);
        preview->resize(400, 600);
        preview->setImageAspect(1.5);
    }

    // Declared before the preview, which holds a pointer to it, so the preview is destroyed first.
    RecordingDelegate delegate;
    std::unique_ptr<Preview> preview;
};

TEST_F(PreviewGestures, PinchClampsAndCommitsWhenItEnds) {
    struct Case {
        const char* what;
        double scale;
        Zoom live;
        int ends;
    } cases[] = {
        {"pinch below the minimum", 0.5, {0.9, 0, 0}, 1},
        {"pinch beyond 4", 6.0, {4, 0, 0}, 0},
        {"pinch inside the limits", 2.5, {2.5, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own view, because a committed zoom would be the starting scale of the
        // next pinch.
        RecordingDelegate recorder;
        Preview view(&recorder);
        view.resize(400, 600);
        view.setImageAspect(1.5);
        view.onZoom(Qt::GestureStarted, 1.0);
        view.onZoom(Qt::GestureUpdated, c.scale);
        // Stops before back() is called on an empty vector.
        ASSERT_FALSE(recorder.zooms.empty()) << c.what;
        expectZoom(recorder.zooms.back(), c.live, c.what);
        expectZoom(view.zoom(), {}, c.what);  // committed only at the end
        view.onZoom(Qt::GestureFinished, c.scale);
        expectZoom(view.zoom(), c.live, c.what);
        // The end is reported to the delegate for the pinch that commits 0.9, a scale below 1, and
        // not for those that commit 4 or 2.5.
        EXPECT_EQ(recorder.ends, c.ends) << c.what;
        EXPECT_EQ(view.activeGestures(), 0) << c.what;
    }
}

TEST_F(PreviewGestures, PanStopsWhereTheZoomedEdgeMeetsTheView) {
    // At scale 2 the image may move by half the view's width and not at all vertically.
    preview->setZoom({2, 0, 0});
    // At scale 2 the image is 800 x 533.3. It overhangs the 400 wide view by 200 points on each
    // side, which is a pan of 0.5, while its height still fits in 600. So 100 points give 100 /
    // 400 = 0.25, and 900 points are held at 0.5.
    preview->onPan(Qt::GestureStarted, {0, 0});
    preview->onPan(Qt::GestureUpdated, {100, 50});
    expectZoom(delegate.zooms.back(), {2, 0.25, 0}, "inside the limit");
    preview->onPan(Qt::GestureUpdated, {900, -300});
    expectZoom(delegate.zooms.back(), {2, 0.5, 0}, "limited");
    // Translations count from the start of the gesture and do not add up: -900 / 400 = -2.25 is
    // limited to -0.5 whatever the update before it said.
    preview->onPan(Qt::GestureFinished, {-900, 0});
    expectZoom(preview->zoom(), {2, -0.5, 0}, "the ending translation counts");
}

TEST_F(PreviewGestures, SimultaneousGesturesCommitOnlyWhenTheLastEnds) {
    preview->onZoom(Qt::GestureStarted, 1.0);
    preview->onPan(Qt::GestureStarted, {0, 0});
    EXPECT_EQ(preview->activeGestures(), 2);
    // The pinch is updated before the pan because at scale 1 the image just fills the width and
    // leaves no room to move sideways. At scale 2 the 80 points give 80 / 400 = 0.2.
    preview->onZoom(Qt::GestureUpdated, 2.0);
    preview->onPan(Qt::GestureUpdated, {80, 0});
    expectZoom(preview->curZoom(), {2, 0.2, 0}, "live");
    // This takes the count from 2 to 1. The live zoom becomes the committed one when the count
    // reaches 0, so a gesture that ends early must not commit the other one's unfinished state.
    preview->onZoom(Qt::GestureFinished, 2.0);
    expectZoom(preview->zoom(), {}, "the pan still runs");
    preview->onPan(Qt::GestureFinished, {80, 0});
    expectZoom(preview->zoom(), {2, 0.2, 0}, "committed by the last one");

    // The second round starts from the committed zoom.
    preview->onZoom(Qt::GestureStarted, 1.0);
    // The gesture's scale multiplies the committed one: 2 * 1.5 = 3. The committed pan of 0.2 is
    // within the limits at that scale and stays.
    preview->onZoom(Qt::GestureUpdated, 1.5);
    expectZoom(preview->curZoom(), {3, 0.2, 0}, "from the committed zoom");
    preview->onZoom(Qt::GestureFinished, 1.5);
    EXPECT_EQ(delegate.ends, 0);
}

TEST_F(PreviewGestures, CancelledGestureDoesNotCountDown) {
    preview->onZoom(Qt::GestureStarted, 1.0);
    preview->onZoom(Qt::GestureUpdated, 2.0);
    preview->onZoom(Qt::GestureCanceled, 2.0);
    // A cancelled gesture leaves its place in the count. The pan below then takes it from 1 to 2
    // and back to 1, so it never reaches the 0 that commits.
    EXPECT_EQ(preview->activeGestures(), 1);
    expectZoom(preview->zoom(), {}, "not committed");

    // The pan's start is not the first one any more, and its end is not the last.
    preview->onPan(Qt::GestureStarted, {0, 0});
    preview->onPan(Qt::GestureFinished, {40, 0});
    EXPECT_EQ(preview->activeGestures(), 1);
    expectZoom(preview->zoom(), {}, "still not committed");

    // Attaching the recognisers again starts from no gesture in progress.
    preview->removeGestureRecognizers();
    preview->addGestureRecognizers();
    EXPECT_EQ(preview->activeGestures(), 0);
}

TEST_F(PreviewGestures, ZoomOnlyInThePlainViewWithRecognisers) {
    struct Case {
        const char* what;
        ZrViewMode mode;
        bool attached;
    } cases[] = {
        {"left/right", ZrViewMode::splitLeftRight, true},
        {"top/bottom", ZrViewMode::splitTopBottom, true},
        {"rotation view", ZrViewMode::rotation, true},
        {"recognisers removed", ZrViewMode::plain, false},
    };
    for (const Case& c : cases) {
        RecordingDelegate recorder;
        // Each case sends the same full set of inputs: pinch, pan, zoom step and the actual-pixels
        // toggle. A fresh view makes sure that nothing carries over from the mode before.
        Preview view(&recorder);
        view.resize(400, 600);
        view.setViewMode(c.mode);
        if (!c.attached) view.removeGestureRecognizers();
        view.onZoom(Qt::GestureStarted, 1.0);
        view.onZoom(Qt::GestureUpdated, 3.0);
        view.onPan(Qt::GestureStarted, {0, 0});
        view.onPan(Qt::GestureUpdated, {50, 50});
        view.zoomBy(2.0, {100, 100});
        view.toggleActualPixels({100, 100});
        view.onZoom(Qt::GestureFinished, 3.0);
        view.onPan(Qt::GestureFinished, {50, 50});
        EXPECT_TRUE(recorder.zooms.empty()) << c.what;
        expectZoom(view.zoom(), {}, c.what);
        // Zero shows that starts and finishes were treated alike; counting just one kind would
        // leave the number off zero.
        EXPECT_EQ(view.activeGestures(), 0) << c.what;
    }
}

TEST_F(PreviewGestures, TouchesMoveTheDividerInTheSplitModes) {
    // A fitted width of 400 left/right; a fitted height of 200 (aspect 2) top/bottom.
    struct Case {
        ZrViewMode mode;
        double aspect;
        QPointF touch;
        double split;
    } cases[] = {
        {ZrViewMode::splitLeftRight, 400.0 / 600.0, {10, 300}, 0.1},
        {ZrViewMode::splitLeftRight, 400.0 / 600.0, {395, 300}, 0.9},
        {ZrViewMode::splitTopBottom, 2.0, {200, 10}, 220.0 / 600.0},
        {ZrViewMode::splitTopBottom, 2.0, {200, 590}, 380.0 / 600.0},
    };
    // The divider stays a tenth of the fitted image away from its edges, and the split is a
    // fraction of the view. Left/right, x 10 of 400 is raised to 0.1. Top/bottom, the image spans
    // y 200 to 400, so a touch at 10 is held at 200 + 20 = 220, and one at 590 at 380, both over
    // 600.
    auto device = std::unique_ptr<QPointingDevice>(QTest::createTouchDevice());
    preview->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
    for (const Case& c : cases) {
        preview->setViewMode(c.mode);
        preview->setImageAspect(c.aspect);
        // Zero lies outside the reachable range, so a touch that did nothing would show. The count
        // is read after this reset, which keeps the reset out of the comparison.
        preview->setSplitValue(0);
        int before = delegate.splits;
        // The temporary touch sequence sends its points when it is destroyed at the end of the
        // statement, so press and release arrive as two separate events.
        QTest::touchEvent(preview.get(), device.get()).press(0, c.touch.toPoint());
        EXPECT_NEAR(preview->splitValue(), c.split, 1e-9) << c.touch.x() << "," << c.touch.y();
        QTest::touchEvent(preview.get(), device.get()).release(0, c.touch.toPoint());
        // One report comes from the press and one from the release.
        EXPECT_EQ(delegate.splits, before + 2);
        // The mouse moves it the same way.
        preview->setSplitValue(0);
        QTest::mouseClick(preview.get(), Qt::LeftButton, {}, c.touch.toPoint());
        EXPECT_NEAR(preview->splitValue(), c.split, 1e-9);
    }
    // In the plain view touches and clicks leave the divider alone.
    preview->setViewMode(ZrViewMode::plain);
    int before = delegate.splits;
    QTest::touchEvent(preview.get(), device.get()).press(0, {20, 20});
    QTest::touchEvent(preview.get(), device.get()).release(0, {20, 20});
    EXPECT_EQ(delegate.splits, before);
}

TEST_F(PreviewGestures, TwoFingersOnATouchScreenPinchAndPan) {
    auto device = std::unique_ptr<QPointingDevice>(QTest::createTouchDevice());
    // Inside a window, as in the viewer.
    QWidget parent;
    parent.resize(400, 600);
    preview->setParent(&parent);
    preview->move(0, 0);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Touch points find their window by its position on the screen, which the window system
    // may report only after the window is exposed (notably on a busy display).
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QGuiApplication::topLevelAt(parent.mapToGlobal(QPoint(150, 300))) == parent.windowHandle();
    }));
    // The fingers move apart to twice their distance, their centre 40 points to the right. The
    // recogniser's pinch starts at its first update, which here does not move yet.
    QTest::touchEvent(preview.get(), device.get()).press(0, {150, 300}).press(1, {250, 300});
    QTest::touchEvent(preview.get(), device.get()).move(0, {150, 300}).move(1, {250, 300});
    // The last step has spread 100 and centre 240, so the fingers are at 140 and 340: 200 apart
    // instead of 100, with the centre moved from 200 to 240.
    for (int step = 1; step <= 10; ++step) {
        int spread = 50 + 5 * step;
        int centre = 200 + 4 * step;
        QTest::touchEvent(preview.get(), device.get())
            .move(0, {centre - spread, 300})
            .move(1, {centre + spread, 300});
    }
    // The test asks for more than 0 and not for an exact number, so it does not depend on which
    // gestures have been recognised by now.
    EXPECT_GT(preview->activeGestures(), 0);
    QTest::touchEvent(preview.get(), device.get()).release(0, {140, 300}).release(1, {340, 300});
    EXPECT_EQ(preview->activeGestures(), 0);
    // The tolerances are wider than in the other tests because Qt's recogniser works the scale and
    // pan out of the touch points here, instead of the test passing them in.
    EXPECT_NEAR(preview->zoom().scale, 2.0, 0.05);
    EXPECT_NEAR(preview->zoom().panx, 40.0 / 400, 0.02);
    EXPECT_NEAR(preview->zoom().pany, 0, 1e-9);
    // A QWidget deletes its children. Detaching the preview before parent goes out of scope leaves
    // it to the fixture's unique_ptr alone.
    preview->setParent(nullptr);
}

TEST_F(PreviewGestures, WithoutDelegateNothingIsCalled) {
    Preview view(nullptr);
    view.resize(400, 600);
    view.onZoom(Qt::GestureStarted, 1.0);
    view.onZoom(Qt::GestureUpdated, 0.5);
    // Ending at 0.9 takes the path that reports the end of a zoom to a delegate, so this covers
    // that call as well as the live updates.
    view.onZoom(Qt::GestureFinished, 0.5);
    expectZoom(view.zoom(), {0.9, 0, 0}, "committed without a delegate");
    view.setViewMode(ZrViewMode::splitLeftRight);
    view.setSplitFromTouch({100, 100});
    // 100 / 400 = 0.25, which is between the limits of 0.1 and 0.9 and so is not moved.
    EXPECT_NEAR(view.splitValue(), 0.25, 1e-9);
}

TEST_F(PreviewGestures, DesktopInputZoomsAboutThePointer) {
    preview->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
    edit::ViewSize view = preview->viewSize();
    // Off the view's centre on purpose: at the centre, zooming about the pointer and zooming about
    // the middle would give the same result.
    QPointF pointer(100, 250);
    // The image point under the pointer in the fitted view. After a zoom it has to map back to the
    // same x.
    edit::ImagePoint held = edit::imagePointAt({pointer.x(), pointer.y()}, {}, view, 1.5);

    // Two wheel notches up: 1.25 squared, about the pointer.
    QWheelEvent wheel(pointer, preview->mapToGlobal(pointer), {}, {0, 240}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview.get(), &wheel);
    // A notch is 120 units of angle delta, so 240 makes two. With a view 400 wide, holding x 100
    // needs a pan of 100 * 0.5625 / 400 = 0.1406, well inside the limit of 0.2813.
    EXPECT_NEAR(preview->zoom().scale, 1.5625, 1e-9);
    edit::ViewPoint after = edit::viewPointOf(held, preview->zoom(), view, 1.5);
    EXPECT_NEAR(after.x, pointer.x(), 1e-6);
    // Vertically the zoomed image (416.7 high) does not fill the view: no vertical pan.
    EXPECT_NEAR(preview->zoom().pany, 0, 1e-12);

    // Dragging with the mouse pans by the drag over the view's size (within the limits).
    Zoom before = preview->zoom();
    QTest::mousePress(preview.get(), Qt::LeftButton, {}, {200, 300});
    // A move event names no changed button but lists the left one as held, which is what marks it
    // as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(180, 320), preview->mapToGlobal(QPointF(180, 320)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview.get(), &move);
    EXPECT_EQ(preview->activeGestures(), 1);
    QTest::mouseRelease(preview.get(), Qt::LeftButton, {}, {180, 320});
    EXPECT_EQ(preview->activeGestures(), 0);
    // The 20 points to the left give -0.05. The 20 points downwards have no effect, as the image
    // is still lower than the view.
    EXPECT_NEAR(preview->zoom().panx, before.panx - 20.0 / 400, 1e-9);

    // A touchpad pinch doubling the scale keeps the pointer's image point too.
    preview->setZoom({});
    // Each zoom value is an increment to the scale reached so far, not a total: (1 + 0.6) * (1 +
    // 0.25) = 2.0. Adding them up would give 1.85.
    auto sendNative = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, pointer,
                                  pointer, preview->mapToGlobal(pointer), value, {});
        QApplication::sendEvent(preview.get(), &event);
    };
    sendNative(Qt::BeginNativeGesture, 0);
    sendNative(Qt::ZoomNativeGesture, 0.6);
    sendNative(Qt::ZoomNativeGesture, 0.25);
    sendNative(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(preview->zoom().scale, 2.0, 1e-9);
    after = edit::viewPointOf(held, preview->zoom(), view, 1.5);
    EXPECT_NEAR(after.x, pointer.x(), 1e-6);

    // Double click: fitted -> one image pixel per device pixel -> fitted.
    preview->setZoom({});
    preview->setImagePixelWidth(1200);
    QTest::mouseDClick(preview.get(), Qt::LeftButton, {}, {200, 300});
    // The fitted image covers 400 points, which is 400 times the pixel ratio in device pixels. For
    // 1200 image pixels that makes a scale of 3 at ratio 1 and 1.5 at ratio 2.
    EXPECT_NEAR(preview->zoom().scale, 1200 / (400 * preview->devicePixelRatioF()), 1e-9);
    QTest::mouseDClick(preview.get(), Qt::LeftButton, {}, {200, 300});
    expectZoom(preview->zoom(), {}, "back to fitted");
    EXPECT_EQ(preview->activeGestures(), 0);
}

TEST(ZoomAnimatorTest, ProgressIsLinearUnclampedAndEndsOnce) {
    ASSERT_NE(qApp, nullptr);
    ZoomAnimator animator;
    std::vector<double> progress;
    int completions = 0;
    // The ticks carry made-up times, so the progress can be checked exactly. The first tick sets
    // the zero of the clock, and a duration of 0.1 makes 10.05 half way and 10.1004 equal to
    // 1.004. Reaching 1 stops the animator, so the tick at 10.2 adds neither progress nor a
    // completion.
    animator.start([&](double t) { progress.push_back(t); }, [&] { ++completions; });
    animator.tick(10.0);
    animator.tick(10.05);
    EXPECT_TRUE(animator.isRunning());
    animator.tick(10.1004);
    EXPECT_FALSE(animator.isRunning());
    animator.tick(10.2);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_DOUBLE_EQ(progress[0], 0);
    EXPECT_NEAR(progress[1], 0.5, 1e-9);
    EXPECT_NEAR(progress[2], 1.004, 1e-9);
    EXPECT_EQ(completions, 1);

    // A new start replaces the closures and restarts the clock.
    int first = 0;
    int second = 0;
    // Steps add 1 and completions add 100, which keeps them apart in one number. The first run
    // gets one tick and is replaced before it completes, leaving 1; the second gets two ticks and
    // a completion, 1 + 1 + 100 = 102.
    animator.start([&](double) { ++first; }, [&] { first += 100; });
    animator.tick(20.0);
    animator.start([&](double) { ++second; }, [&] { second += 100; });
    animator.tick(30.0);
    animator.tick(30.2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 102);
}

TEST_F(PreviewGestures, PinchBelowOneAnimatesBackToExactlyOne) {
    // The controller's part: the animator sends s + (1 - s) t, and 1 at the end.
    ZoomAnimator animator;
    std::vector<double> sent;
    // Its pointers are set after construction because the preview needs its delegate first, while
    // the delegate needs the preview.
    struct Controller : RecordingDelegate {
        void zoomEnded() override {
            ++ends;
            // Captured by value, so each tick interpolates from the same 0.9: half way gives 0.95,
            // and a progress of 1.004 gives 1.0004. The completion then sets exactly 1, and
            // reading the zoom again there keeps the current pan.
            double start = preview->zoom().scale;
            animator->start([this, start](double t) { sent->push_back(edit::zoomBackScale(start, t)); },
                            [this] {
                                Zoom zoom = preview->zoom();
                                zoom.scale = 1;
                                preview->setZoom(zoom);
                                sent->push_back(zoom.scale);
                            });
        }
        Preview* preview = nullptr;
        ZoomAnimator* animator = nullptr;
        std::vector<double>* sent = nullptr;
    } controller;
    Preview view(&controller);
    controller.preview = &view;
    controller.animator = &animator;
    controller.sent = &sent;
    view.resize(400, 600);
    view.setImageAspect(1.5);

    view.onZoom(Qt::GestureStarted, 1.0);
    view.onZoom(Qt::GestureUpdated, 0.5);
    expectZoom(controller.zooms.back(), {0.9, 0, 0}, "live");
    // Created before the gesture ends, so the signal cannot be missed. The wait below runs the
    // event loop, which lets the animation proceed in real time.
    QSignalSpy finished(&animator, &ZoomAnimator::finished);
    view.onZoom(Qt::GestureFinished, 0.5);
    EXPECT_EQ(controller.ends, 1);
    ASSERT_TRUE(finished.wait(5000));

    // The least possible is a tick at progress 0, one at or past the duration, and the final 1.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_DOUBLE_EQ(sent.front(), 0.9);
    // The last entry is left out because the exact 1 may be lower than the overshooting tick
    // before it.
    for (size_t i = 1; i + 1 < sent.size(); ++i) {
        EXPECT_GT(sent[i], sent[i - 1]);
        EXPECT_GE(sent[i], 0.9);
    }
    EXPECT_GE(sent[sent.size() - 2], 1.0);  // the last tick reaches (or passes) the duration
    EXPECT_EQ(sent.back(), 1.0);
    EXPECT_EQ(view.zoom().scale, 1.0);
    expectZoom(view.curZoom(), {0.9, 0, 0}, "the live zoom is left as it was");
}

}  // namespace
