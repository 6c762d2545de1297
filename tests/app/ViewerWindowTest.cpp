// The viewer in a real window on a real GL context: what the preview shows is read back from
// the widget's framebuffer and compared with an exact formula of the generated photo.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/edit/ViewerWindow.h"
#include "app/base/Bg.h"
#include "app/base/Color.h"
#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "gpu/RendererHolder.h"
#include "tests/app/QtTestEnvironment.h"

namespace {

// 600 by 400 gives the aspect 1.5 that open() waits for and checkFrame() computes with; a change
// of either size must keep that ratio or change those places too.
constexpr int kImageWidth = 600;
constexpr int kImageHeight = 400;
// Levels per channel between the shown frame and the formula: sampling and rounding.
constexpr int kTolerance = 3;

// The photo: red grows to the right, green downwards, blue is constant.
struct Rgb {
    // Signed ints, so that differences and 255 - value cannot wrap as bytes would.
    int r, g, b;
};

// Takes a position as fractions of the photo's width and height, 0 to 1, and gives the colour
// writePhoto() has there, blended between pixels.
Rgb photoColour(double u, double v) {
    auto level = [](double fraction, int size) {
        // The centre of pixel i lies at (i + 0.5) / size, hence the half taken off. For u = 0.5
        // the centre is 0.5 * 600 - 0.5 = 299.5, and 299.5 / 599 * 255 = 127.5 rounds to 128. The
        // clamp holds the outer half pixel at the edge colour.
        double centre = fraction * size - 0.5;
        return static_cast<int>(std::lround(std::clamp(centre / (size - 1), 0.0, 1.0) * 255));
    };
    return {level(u, kImageWidth), level(v, kImageHeight), 64};
}

std::string writePhoto(const QTemporaryDir& dir) {
    cv::Mat bgr(kImageHeight, kImageWidth, CV_8UC3);
    // OpenCV stores blue first, so the constant 64 leads and red comes last. Column 0 gets red 0
    // and column 599 gets 255.
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x)
            bgr.at<cv::Vec3b>(y, x) = {64, static_cast<uint8_t>(std::lround(255.0 * y / (kImageHeight - 1))),
                                       static_cast<uint8_t>(std::lround(255.0 * x / (kImageWidth - 1)))};
    std::string path = dir.filePath("photo.png").toStdString();
    // PNG is lossless, so the viewer loads exactly these values.
    cv::imwrite(path, bgr);
    return path;
}

int difference(const QColor& shown, Rgb expected) {
    return std::max({std::abs(shown.red() - expected.r), std::abs(shown.green() - expected.g),
                     std::abs(shown.blue() - expected.b)});
}

// What a view point should show: the photo (inverted when edited by "inv"), the original, or
// the letterbox; none near the photo's edges, where sampling blends the two.
enum class Expect { original, inverted, background, skip };

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display there is no QApplication, and a widget cannot be made without one. A
        // fatal failure in SetUp() keeps the test body from running.
        ASSERT_NE(qApp, nullptr);
        ASSERT_NE(test::renderContext(), nullptr) << test::renderContextError().toStdString();
        ASSERT_TRUE(dir.isValid());
        photo = writePhoto(dir);
    }

    void open(std::vector<ZrRecipeStep> filters = {}, QSize size = {640, 528}) {
        window = std::make_unique<ViewerWindow>(QString::fromStdString(photo), std::move(filters));
        window->resize(size);
        QObject::connect(window->preview(), &Preview::frameShown,
                         [this](const PreviewLayer::FrameInfo& frame) { lastShown = frame.sequence; });
        QSignalSpy first(window.get(), &ViewerWindow::firstFrameShown);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(window->start()) << window->error().toStdString();
        ASSERT_TRUE(first.wait(20000)) << "no frame shown";
        // The preview takes the output's aspect once the first render is back.
        ASSERT_TRUE(test::waitFor([&] { return std::abs(window->preview()->imageAspect() - 1.5) < 1e-6; }));
    }

    // Renders the current state, waits until the widget has shown it and reads it back.
    QImage shownFrame() {
        // Rendering and reading the count happen in one block on the render queue, so the count
        // belongs to this render. If it is 7, the wait below lasts until the widget reports frame
        // 7 or a later one.
        uint64_t target = Bg::queue().sync([&] {
            window->engine().render();
            return window->preview()->glLayer()->presentedFrames();
        });
        // The wait runs the event loop, which lets the widget paint and report its frame. ASSERT
        // cannot be used here because it returns without a value.
        EXPECT_TRUE(test::waitFor([&] { return lastShown >= target; })) << "frame not shown";
        return window->preview()->grabFramebuffer();
    }

    // Checks a grid of view points against what expect says each should show.
    template <typename ExpectFn>
    void checkFrame(const QImage& frame, ExpectFn expect, const char* what) {
        Preview* preview = window->preview();
        double ratio = preview->devicePixelRatioF();
        // The sample positions below are device pixels of the frame, so its size must first prove
        // to be the widget's size times the pixel ratio.
        ASSERT_EQ(frame.width(), std::lround(preview->width() * ratio)) << what;
        ASSERT_EQ(frame.height(), std::lround(preview->height() * ratio)) << what;
        const edit::Zoom zoom = preview->zoom();
        int checked = 0;
        int worst = 0;
        std::string worstAt;
        for (int gy = 0; gy < 15; ++gy) {
            for (int gx = 0; gx < 15; ++gx) {
                // The middle of each cell of a 15 by 15 grid. In a frame 640 wide the columns run
                // from 640 / 30 = 21 to 29 * 640 / 30 = 618, which keeps clear of the frame's
                // border.
                int px = (2 * gx + 1) * frame.width() / 30;
                int py = (2 * gy + 1) * frame.height() / 30;
                // From the centre of a device pixel to view points: at a ratio of 2, pixel 21 lies
                // at 21.5 / 2 = 10.75.
                edit::ViewPoint point{(px + 0.5) / ratio, (py + 0.5) / ratio};
                edit::ImagePoint image = edit::imagePointAt(point, zoom, preview->viewSize(), 1.5);
                // A band of 3 / 400 = 0.0075 on both sides of the photo's edges is left out, which
                // is 3 photo pixels vertically and 4.5 horizontally.
                double edge = 3.0 / kImageHeight;
                bool inside = image.u > edge && image.u < 1 - edge && image.v > edge && image.v < 1 - edge;
                bool outside = image.u < -edge || image.u > 1 + edge || image.v < -edge || image.v > 1 + edge;
                // The callback is asked only about points inside the photo, so it never has to
                // deal with the letterbox.
                Expect kind = inside ? expect(point) : outside ? Expect::background : Expect::skip;
                if (kind == Expect::skip) continue;
                Rgb wanted{34, 34, 34};
                if (kind != Expect::background) wanted = photoColour(image.u, image.v);
                // The constant blue 64 becomes 191, so an inverted photo differs from the original
                // at every point, even where red and green are near the middle.
                if (kind == Expect::inverted) wanted = {255 - wanted.r, 255 - wanted.g, 255 - wanted.b};
                int diff = difference(frame.pixelColor(px, py), wanted);
                ++checked;
                // Only the worst point is kept, so a wrong frame gives one message with a place to
                // look at instead of up to 225.
                if (diff > worst) {
                    worst = diff;
                    worstAt = std::to_string(px) + "," + std::to_string(py);
                }
            }
        }
        // Without this a frame whose points were nearly all skipped would pass. At least 101 of
        // the 225 points must have been compared.
        EXPECT_GT(checked, 100) << what;
        EXPECT_LE(worst, kTolerance) << what << ": worst at pixel " << worstAt;
    }

    // Members are destroyed last to first, so the window is gone before the folder with its photo
    // is removed.
    QTemporaryDir dir;
    std::string photo;
    std::unique_ptr<ViewerWindow> window;
    // The sequence number of the last frame the widget reported, 0 before the first.
    uint64_t lastShown = 0;
};

Expect originalEverywhere(edit::ViewPoint) { return Expect::original; }

TEST_F(ViewerTest, FitsThePhotoAndFollowsTheWindowSize) {
    open();
    // The high-DPI run scales the whole interface; the preview then draws in device pixels.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_EQ(window->preview()->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    checkFrame(shownFrame(), originalEverywhere, "landscape window");
    // The letterbox is the dark grey: the photo (aspect 1.5) is wider than the view.
    QImage frame = shownFrame();
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, 2), Color::background.qcolor());
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() - 3), Color::background.qcolor());

    window->resize(420, 760);
    // The layout follows the resize through the event loop, so the sizes below are read only after
    // the preview has its new width.
    ASSERT_TRUE(test::waitFor([&] { return window->preview()->width() == 420; }));
    // The layer's size is in device pixels and the widget's in points: 420 points at a ratio of 2
    // must give 840.
    ZrSize drawable = window->preview()->glLayer()->drawableSize();
    double ratio = window->preview()->devicePixelRatioF();
    EXPECT_EQ(drawable.width, std::lround(window->preview()->width() * ratio));
    EXPECT_EQ(drawable.height, std::lround(window->preview()->height() * ratio));
    checkFrame(shownFrame(), originalEverywhere, "portrait window");
}

TEST_F(ViewerTest, ZoomAndPanMovePixelsWhereTheArithmeticSays) {
    open();
    Preview* preview = window->preview();
    preview->onZoom(Qt::GestureStarted, 1.0);
    preview->onZoom(Qt::GestureUpdated, 2.0);
    preview->onZoom(Qt::GestureFinished, 2.0);
    preview->onPan(Qt::GestureStarted, {0, 0});
    preview->onPan(Qt::GestureUpdated, {60, -40});
    preview->onPan(Qt::GestureFinished, {60, -40});
    ASSERT_GT(preview->zoom().panx, 0.05);
    ASSERT_LT(preview->zoom().pany, -0.05);
    checkFrame(shownFrame(), originalEverywhere, "zoomed 2 and panned");

    // Pushed against its limits the zoomed image's edge meets the view's edge.
    preview->onPan(Qt::GestureStarted, {0, 0});
    preview->onPan(Qt::GestureFinished, {-5000, 5000});
    checkFrame(shownFrame(), originalEverywhere, "panned to the limits");
    QImage frame = shownFrame();
    QColor right = frame.pixelColor(frame.width() - 2, frame.height() / 2);
    EXPECT_GE(right.red(), 250) << "the photo's right edge is at the view's right edge";

    // Pinching below 1 springs back to exactly 1.
    QSignalSpy finished(&window->zoomAnimator(), &ZoomAnimator::finished);
    preview->onZoom(Qt::GestureStarted, 1.0);
    preview->onZoom(Qt::GestureUpdated, 0.1);
    preview->onZoom(Qt::GestureFinished, 0.1);
    ASSERT_TRUE(finished.wait(5000));
    ZrViewSettings view = window->engine().getViewSettings();
    EXPECT_EQ(view.zoom, 1.0f);
    EXPECT_EQ(view.panX, 0.0f);
    EXPECT_EQ(view.panY, 0.0f);
    checkFrame(shownFrame(), originalEverywhere, "back to fitted");
}

TEST_F(ViewerTest, SplitShowsTheOriginalBeforeTheDivider) {
    open({ZrRecipeStep{"inv", {}}});
    Preview* preview = window->preview();
    checkFrame(shownFrame(), [](edit::ViewPoint) { return Expect::inverted; }, "edited");

    struct Case {
        const char* what;
        int presses;   // S presses from the start
        bool vertical;
        double drag;   // divider dragged to this fraction of the view (0: left where S put it)
    } cases[] = {
        {"left/right at the middle", 1, false, 0},
        {"left/right dragged", 0, false, 0.3},
        {"top/bottom at the middle", 1, true, 0},
        {"top/bottom dragged", 0, true, 0.7},
    };
    // The rows share one window and build on each other, so their order matters. The first S gives
    // left/right, the second row only drags that divider, the next S gives top/bottom, and the
    // last row drags again.
    for (const Case& c : cases) {
        for (int i = 0; i < c.presses; ++i) QTest::keyClick(window.get(), Qt::Key_S);
        double w = preview->width();
        double h = preview->height();
        // The point carries the fraction on both axes, so the same call serves both directions of
        // the split.
        if (c.drag > 0) preview->setSplitFromTouch({c.drag * w, c.drag * h});
        // The divider in view points, from the value the preview really holds: 0.3 in a view 640
        // wide is 192.
        double divider = preview->splitValue() * (c.vertical ? h : w);
        checkFrame(
            shownFrame(),
            [&](edit::ViewPoint p) {
                double at = c.vertical ? p.y : p.x;
                // Three points on either side of the divider are left out, as its line is drawn
                // there and hides the photo.
                if (std::abs(at - divider) < 3) return Expect::skip;
                return at < divider ? Expect::original : Expect::inverted;
            },
            c.what);
    }
    // The third S since the start, which ends the cycle and turns the split off.
    QTest::keyClick(window.get(), Qt::Key_S);
    EXPECT_EQ(window->viewMode(), ZrViewMode::plain);
    EXPECT_TRUE(preview->hasGestureRecognizers());
    EXPECT_EQ(window->engine().getViewSettings().viewMode, ZrViewMode::plain);
    checkFrame(shownFrame(), [](edit::ViewPoint) { return Expect::inverted; }, "split off");
}

TEST_F(ViewerTest, SplitKeyCyclesTheViewAndEscapeCloses) {
    open();
    struct Step {
        ZrViewMode mode;
        bool recognisers;
    } steps[] = {
        {ZrViewMode::splitLeftRight, false},
        {ZrViewMode::splitTopBottom, false},
        {ZrViewMode::plain, true},
    };
    // Three presses go once round the cycle. The mode must arrive in the window, the preview and
    // the engine alike, and the gesture recognisers are there only in the plain view.
    for (const Step& step : steps) {
        QTest::keyClick(window.get(), Qt::Key_S);
        EXPECT_EQ(window->viewMode(), step.mode);
        EXPECT_EQ(window->preview()->viewMode(), step.mode);
        EXPECT_EQ(window->preview()->hasGestureRecognizers(), step.recognisers);
        ZrViewSettings view = window->engine().getViewSettings();
        EXPECT_EQ(view.viewMode, step.mode);
        if (isSplit(step.mode)) {
            // Each split starts in the middle. 0.5 is exact in a float, so it can be compared
            // directly.
            EXPECT_EQ(view.splitValue, 0.5f);
        }
    }
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // The holder is static and shared by every test in the program, so closing the window has to
    // let go of the renderer.
    EXPECT_TRUE(RendererHolder::isReleased());
}

TEST_F(ViewerTest, PausedShowsASnapshotUntilTheFirstLiveFrame) {
    open({ZrRecipeStep{"inv", {}}});
    window->pause();
    EXPECT_TRUE(RendererHolder::isReleased());
    // There is no GL layer while paused, so shownFrame() cannot be used, and the frame is grabbed
    // from the widget directly below.
    EXPECT_EQ(window->preview()->glLayer(), nullptr);
    ASSERT_TRUE(window->preview()->hasPausedLayer());
    // The snapshot has the photo's size and not the view's.
    EXPECT_EQ(window->preview()->pausedImage().size(), QSize(kImageWidth, kImageHeight));
    // The snapshot, aspect-fit over the dark grey, shows the edited photo.
    checkFrame(window->preview()->grabFramebuffer(), [](edit::ViewPoint) { return Expect::inverted; },
               "paused");

    // firstFrameShown comes once more after the second start(), so a new spy waits for the frame
    // that replaces the snapshot.
    QSignalSpy first(window.get(), &ViewerWindow::firstFrameShown);
    ASSERT_TRUE(window->start());
    ASSERT_TRUE(first.wait(20000));
    EXPECT_FALSE(window->preview()->hasPausedLayer());
    // The one filter is the "inv" that open() was given before the pause.
    EXPECT_EQ(window->engine().count(), 1) << "the stack survives the pause";
    checkFrame(shownFrame(), [](edit::ViewPoint) { return Expect::inverted; }, "live again");
}

TEST_F(ViewerTest, UnreadablePhotoIsReported) {
    std::string broken = dir.filePath("broken.jpg").toStdString();
    FILE* file = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("\xFF\xD8 this is not a photo", file);
    std::fclose(file);
    ViewerWindow viewer(QString::fromStdString(broken), {});
    QSignalSpy failed(&viewer, &ViewerWindow::loadFailed);
    viewer.show();
    ASSERT_TRUE(viewer.start());
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed.first().first().toString().contains("broken.jpg"));
    viewer.close();
    EXPECT_TRUE(RendererHolder::isReleased());
}

}  // namespace
