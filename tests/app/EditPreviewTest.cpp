// The editing screen's preview in a real window on a real GL context: what it shows is read back
// from the widget's framebuffer and compared with an exact formula of the generated photo. The
// photo opens as `tessel view FILE --filter ...` opens it: in place, the filters on the stack.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "app/base/Bg.h"
#include "app/base/Color.h"
#include "app/base/DlgMessage.h"
#include "app/base/Translations.h"
#include "app/base/Touchable.h"
#include "app/edit/EditViewController.h"
#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "gpu/RendererHolder.h"
#include "tests/app/QtTestEnvironment.h"

namespace {

constexpr int kImageWidth = 600;
constexpr int kImageHeight = 400;
// Levels per channel between the shown frame and the formula: sampling and rounding.
constexpr int kTolerance = 3;

// The photo: red grows to the right, green downwards, blue is constant.
struct Rgb {
    int r, g, b;
};

Rgb photoColour(double u, double v) {
    auto level = [](double fraction, int size) {
        double centre = fraction * size - 0.5;
        return static_cast<int>(std::lround(std::clamp(centre / (size - 1), 0.0, 1.0) * 255));
    };
    return {level(u, kImageWidth), level(v, kImageHeight), 64};
}

std::string writePhoto(const QTemporaryDir& dir) {
    cv::Mat bgr(kImageHeight, kImageWidth, CV_8UC3);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x)
            bgr.at<cv::Vec3b>(y, x) = {64, static_cast<uint8_t>(std::lround(255.0 * y / (kImageHeight - 1))),
                                       static_cast<uint8_t>(std::lround(255.0 * x / (kImageWidth - 1)))};
    std::string path = dir.filePath("photo.png").toStdString();
    cv::imwrite(path, bgr);
    return path;
}

// A photo of noise at 3:2, so large that 100 % lies beyond 4 x the fitted size in the test
// window: any blur or misplacement of its pixels shows.
cv::Mat noisePhoto() {
    cv::Mat bgr(2000, 3000, CV_8UC3);
    cv::randu(bgr, cv::Scalar::all(0), cv::Scalar::all(256));
    return bgr;
}

std::string writeNoisePhoto(const QTemporaryDir& dir, const cv::Mat& bgr) {
    std::string path = dir.filePath("noise.png").toStdString();
    cv::imwrite(path, bgr);
    return path;
}

int difference(const QColor& shown, const cv::Vec3b& bgr) {
    return std::max({std::abs(shown.red() - bgr[2]), std::abs(shown.green() - bgr[1]),
                     std::abs(shown.blue() - bgr[0])});
}

int difference(const QColor& shown, Rgb expected) {
    return std::max({std::abs(shown.red() - expected.r), std::abs(shown.green() - expected.g),
                     std::abs(shown.blue() - expected.b)});
}

// The editor's tests never save; a save would fail with this reason.
void noSaving(Engine&, const QString&, const QString&, const EditSaving::Completion& completion) {
    completion(false, {}, "no saving in this test");
}

std::unique_ptr<EditViewController> makeEditor(const std::string& path, std::vector<ZrRecipeStep> filters = {}) {
    EditStart start;
    start.steps = std::move(filters);
    return std::make_unique<EditViewController>(QString::fromStdString(path), QString(), noSaving, start);
}

// The letterbox: the screen's window colour, which the engine clears to.
constexpr Rgb kLetterbox{0, 0, 0};

// What a view point should show: the photo (inverted when edited by "inv"), the original, or
// the letterbox; none near the photo's edges, where sampling blends the two.
enum class Expect { original, inverted, background, skip };

class EditPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(qApp, nullptr);
        ASSERT_NE(test::renderContext(), nullptr) << test::renderContextError().toStdString();
        ASSERT_TRUE(dir.isValid());
        // The kept edits go to a state folder of the test's own.
        qputenv("XDG_STATE_HOME", dir.filePath("state").toLocal8Bit());
        photo = writePhoto(dir);
    }

    // The default size leaves the preview 640 x 480 between the top bar and the tool bar.
    void open(std::vector<ZrRecipeStep> filters = {}, QSize size = {640, 576}, std::string path = {}) {
        if (path.empty()) path = photo;
        window = makeEditor(path, std::move(filters));
        window->resize(size);
        QObject::connect(window->previewView(), &Preview::frameShown,
                         [this](const PreviewLayer::FrameInfo& frame) { lastShown = frame.sequence; });
        QSignalSpy first(window.get(), &EditViewController::firstFrameShown);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The shortcuts work in the active window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(first.count() > 0 || first.wait(20000)) << "no frame shown";
        // The preview takes the output's aspect once the first render is back.
        ASSERT_TRUE(test::waitFor([&] { return std::abs(window->previewView()->imageAspect() - 1.5) < 1e-6; }));
    }

    // Renders the current state, waits until the widget has shown it and reads it back.
    QImage shownFrame() {
        uint64_t target = Bg::queue().sync([&] {
            window->engine().render();
            return window->previewView()->glLayer()->presentedFrames();
        });
        EXPECT_TRUE(test::waitFor([&] { return lastShown >= target; })) << "frame not shown";
        return window->previewView()->grabFramebuffer();
    }

    // Checks a grid of view points against what expect says each should show.
    template <typename ExpectFn>
    void checkFrame(const QImage& frame, ExpectFn expect, const char* what) {
        Preview* preview = window->previewView();
        double ratio = preview->devicePixelRatioF();
        ASSERT_EQ(frame.width(), std::lround(preview->width() * ratio)) << what;
        ASSERT_EQ(frame.height(), std::lround(preview->height() * ratio)) << what;
        const edit::Zoom zoom = preview->zoom();
        int checked = 0;
        int worst = 0;
        std::string worstAt;
        for (int gy = 0; gy < 15; ++gy) {
            for (int gx = 0; gx < 15; ++gx) {
                int px = (2 * gx + 1) * frame.width() / 30;
                int py = (2 * gy + 1) * frame.height() / 30;
                edit::ViewPoint point{(px + 0.5) / ratio, (py + 0.5) / ratio};
                edit::ImagePoint image = edit::imagePointAt(point, zoom, preview->viewSize(), 1.5);
                double edge = 3.0 / kImageHeight;
                bool inside = image.u > edge && image.u < 1 - edge && image.v > edge && image.v < 1 - edge;
                bool outside = image.u < -edge || image.u > 1 + edge || image.v < -edge || image.v > 1 + edge;
                Expect kind = inside ? expect(point) : outside ? Expect::background : Expect::skip;
                if (kind == Expect::skip) continue;
                Rgb wanted = letterbox;
                if (kind != Expect::background) wanted = photoColour(image.u, image.v);
                if (kind == Expect::inverted) wanted = {255 - wanted.r, 255 - wanted.g, 255 - wanted.b};
                int diff = difference(frame.pixelColor(px, py), wanted);
                ++checked;
                if (diff > worst) {
                    worst = diff;
                    worstAt = std::to_string(px) + "," + std::to_string(py);
                }
            }
        }
        EXPECT_GT(checked, 100) << what;
        EXPECT_LE(worst, kTolerance) << what << ": worst at pixel " << worstAt;
    }

    QTemporaryDir dir;
    std::string photo;
    std::unique_ptr<EditViewController> window;
    // What the view shows beside the photo.
    Rgb letterbox = kLetterbox;
    uint64_t lastShown = 0;
};

Expect originalEverywhere(edit::ViewPoint) { return Expect::original; }

TEST_F(EditPreviewTest, FitsThePhotoAndFollowsTheWindowSize) {
    open();
    // The high-DPI run scales the whole interface; the preview then draws in device pixels.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_EQ(window->previewView()->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    checkFrame(shownFrame(), originalEverywhere, "landscape window");
    // The letterbox above and below: the photo (aspect 1.5) is wider than the view.
    QImage frame = shownFrame();
    EXPECT_EQ(difference(frame.pixelColor(frame.width() / 2, 2), kLetterbox), 0);
    EXPECT_EQ(difference(frame.pixelColor(frame.width() / 2, frame.height() - 3), kLetterbox), 0);

    window->resize(420, 856);
    ASSERT_TRUE(test::waitFor([&] { return window->previewView()->width() == 420; }));
    ZrSize drawable = window->previewView()->glLayer()->drawableSize();
    double ratio = window->previewView()->devicePixelRatioF();
    EXPECT_EQ(drawable.width, std::lround(window->previewView()->width() * ratio));
    EXPECT_EQ(drawable.height, std::lround(window->previewView()->height() * ratio));
    checkFrame(shownFrame(), originalEverywhere, "portrait window");
}

TEST_F(EditPreviewTest, ZoomAndPanMovePixelsWhereTheArithmeticSays) {
    open();
    Preview* preview = window->previewView();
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

    // Pinching below 1 springs back to exactly 1; where 100 % is smaller than the fitted photo
    // (at twice the device pixels) the pinch stops there and stays.
    double actual = preview->actualPixelsScale();
    QSignalSpy finished(&window->zoomAnimator(), &ZoomAnimator::finished);
    preview->onZoom(Qt::GestureStarted, 1.0);
    preview->onZoom(Qt::GestureUpdated, 0.1);
    preview->onZoom(Qt::GestureFinished, 0.1);
    if (actual < edit::kMinZoomScale) {
        EXPECT_FALSE(window->zoomAnimator().isRunning());
        EXPECT_DOUBLE_EQ(preview->zoom().scale, actual);
        checkFrame(shownFrame(), originalEverywhere, "at 100 %");
        return;
    }
    ASSERT_TRUE(finished.wait(5000));
    ZrViewSettings view = window->engine().getViewSettings();
    EXPECT_EQ(view.zoom, 1.0f);
    EXPECT_EQ(view.panX, 0.0f);
    EXPECT_EQ(view.panY, 0.0f);
    checkFrame(shownFrame(), originalEverywhere, "back to fitted");
}

TEST_F(EditPreviewTest, SplitShowsTheOriginalBeforeTheDivider) {
    open({ZrRecipeStep{"inv", {}}});
    Preview* preview = window->previewView();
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
    for (const Case& c : cases) {
        for (int i = 0; i < c.presses; ++i) QTest::keyClick(window.get(), Qt::Key_S);
        double w = preview->width();
        double h = preview->height();
        if (c.drag > 0) preview->setSplitFromTouch({c.drag * w, c.drag * h});
        double divider = preview->splitValue() * (c.vertical ? h : w);
        checkFrame(
            shownFrame(),
            [&](edit::ViewPoint p) {
                double at = c.vertical ? p.y : p.x;
                if (std::abs(at - divider) < 3) return Expect::skip;
                return at < divider ? Expect::original : Expect::inverted;
            },
            c.what);
    }
    QTest::keyClick(window.get(), Qt::Key_S);
    EXPECT_EQ(window->split(), ZrViewMode::plain);
    EXPECT_TRUE(preview->hasGestureRecognizers());
    EXPECT_EQ(window->engine().getViewSettings().viewMode, ZrViewMode::plain);
    checkFrame(shownFrame(), [](edit::ViewPoint) { return Expect::inverted; }, "split off");
}

TEST_F(EditPreviewTest, SplitKeyCyclesTheViewAndEscapeLeaves) {
    open();
    struct Step {
        ZrViewMode mode;
        bool recognisers;
    } steps[] = {
        {ZrViewMode::splitLeftRight, false},
        {ZrViewMode::splitTopBottom, false},
        {ZrViewMode::plain, true},
    };
    for (const Step& step : steps) {
        QTest::keyClick(window.get(), Qt::Key_S);
        EXPECT_EQ(window->split(), step.mode);
        EXPECT_EQ(window->previewView()->viewMode(), step.mode);
        EXPECT_EQ(window->previewView()->hasGestureRecognizers(), step.recognisers);
        ZrViewSettings view = window->engine().getViewSettings();
        EXPECT_EQ(view.viewMode, step.mode);
        if (isSplit(step.mode)) {
            EXPECT_EQ(view.splitValue, 0.5f);
        }
    }
    // Without edits Escape leaves at once; the screen's teardown releases the GPU.
    QSignalSpy left(window.get(), &EditViewController::leave);
    QTest::keyClick(window->previewView(), Qt::Key_Escape);
    EXPECT_EQ(left.count(), 1);
    window.reset();
    EXPECT_TRUE(RendererHolder::isReleased());
}

TEST_F(EditPreviewTest, MinimisedShowsASnapshotUntilTheFirstLiveFrame) {
    open({ZrRecipeStep{"inv", {}}});
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    QApplication::processEvents();
    ASSERT_EQ(window->session().phase(), PreviewSession::Phase::paused) << "minimising pauses";
    EXPECT_TRUE(RendererHolder::isReleased());
    EXPECT_EQ(window->previewView()->glLayer(), nullptr);
    ASSERT_TRUE(window->previewView()->hasPausedLayer());
    EXPECT_EQ(window->previewView()->pausedImage().size(), QSize(kImageWidth, kImageHeight));
    // The snapshot, aspect-fit over the dark grey, shows the edited photo.
    letterbox = {34, 34, 34};
    checkFrame(window->previewView()->grabFramebuffer(), [](edit::ViewPoint) { return Expect::inverted; },
               "paused");

    letterbox = kLetterbox;
    QSignalSpy first(window.get(), &EditViewController::firstFrameShown);
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    ASSERT_TRUE(first.wait(20000)) << "restoring resumes";
    EXPECT_EQ(window->session().phase(), PreviewSession::Phase::live);
    EXPECT_FALSE(window->previewView()->hasPausedLayer());
    EXPECT_EQ(window->engine().count(), 1) << "the stack survives the pause";
    checkFrame(shownFrame(), [](edit::ViewPoint) { return Expect::inverted; }, "live again");
}

// The process has one renderer: a second editor takes it over, the first shows its snapshot
// until a save (or the user turning to its window) takes it back, and each shows its own photo.
TEST_F(EditPreviewTest, ASecondEditorTakesTheRendererOverAndTheFirstTakesItBack) {
    open();
    std::unique_ptr<EditViewController> other = makeEditor(photo, {ZrRecipeStep{"inv", {}}});
    other->resize(640, 576);
    QSignalSpy otherFirst(other.get(), &EditViewController::firstFrameShown);
    other->show();
    ASSERT_TRUE(otherFirst.count() > 0 || otherFirst.wait(20000));
    EXPECT_TRUE(window->session().isTakenOver());
    EXPECT_TRUE(window->previewView()->hasPausedLayer()) << "the first shows its snapshot";
    EXPECT_EQ(window->previewView()->glLayer(), nullptr);

    QSignalSpy first(window.get(), &EditViewController::firstFrameShown);
    window->onSave();
    ASSERT_TRUE(first.wait(20000)) << "the save takes the renderer back";
    EXPECT_TRUE(other->session().isTakenOver());
    EXPECT_TRUE(window->isReady());
    checkFrame(shownFrame(), originalEverywhere, "the first editor's own photo, unedited");
    other.reset();
    EXPECT_TRUE(window->isReady()) << "the other's teardown leaves this one's renderer alone";
    checkFrame(shownFrame(), originalEverywhere, "still drawing");
}

TEST_F(EditPreviewTest, UnreadablePhotoIsReportedWithTheReason) {
    std::string broken = dir.filePath("broken.jpg").toStdString();
    FILE* file = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("\xFF\xD8 this is not a photo", file);
    std::fclose(file);
    std::unique_ptr<EditViewController> editor = makeEditor(broken);
    QSignalSpy failed(editor.get(), &EditViewController::loadFailed);
    QSignalSpy left(editor.get(), &EditViewController::leave);
    editor->resize(640, 576);
    editor->show();
    ASSERT_TRUE(failed.count() > 0 || failed.wait(10000));
    QString reason = failed.first().first().toString();
    EXPECT_FALSE(reason.isEmpty()) << "the decoder's reason";
    EXPECT_EQ(editor->session().failureReason(), reason);
    EXPECT_FALSE(editor->previewView()->findChild<QLabel*>("loading")->isVisible()) << "no more loading";
    auto* message = qobject_cast<DlgMessage*>(editor->dialog());
    ASSERT_TRUE(message) << "the editor says so";
    EXPECT_TRUE(message->findChild<QLabel*>() != nullptr);
    bool shown = false;
    for (QLabel* label : message->findChildren<QLabel*>()) shown = shown || label->text().contains(reason);
    EXPECT_TRUE(shown) << "with the reason: " << reason.toStdString();
    message->onDismiss();
    QApplication::processEvents();
    EXPECT_EQ(left.count(), 1) << "dismissed, the screen goes";
    editor.reset();
    EXPECT_TRUE(RendererHolder::isReleased());
}

// Every device pixel shows one photo pixel, the one the zoom's arithmetic puts there.
void expectActualPixels(const QImage& frame, const cv::Mat& bgr, const Preview& preview) {
    double ratio = preview.devicePixelRatioF();
    int checked = 0;
    int worst = 0;
    for (int py = 5; py < frame.height(); py += 17) {
        for (int px = 5; px < frame.width(); px += 13) {
            edit::ImagePoint image = edit::imagePointAt({(px + 0.5) / ratio, (py + 0.5) / ratio},
                                                        preview.zoom(), preview.viewSize(), 1.5);
            int x = static_cast<int>(std::floor(image.u * bgr.cols));
            int y = static_cast<int>(std::floor(image.v * bgr.rows));
            if (x < 0 || y < 0 || x >= bgr.cols || y >= bgr.rows) continue;
            worst = std::max(worst, difference(frame.pixelColor(px, py), bgr.at<cv::Vec3b>(y, x)));
            ++checked;
        }
    }
    EXPECT_GT(checked, 500);
    EXPECT_LE(worst, 2) << "not one photo pixel per device pixel";
}

void sendWheel(QWidget* widget, QPointF at, int notches) {
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

TEST_F(EditPreviewTest, DoubleClickShowsExactlyOnePhotoPixelPerDevicePixel) {
    cv::Mat bgr = noisePhoto();
    open({}, {640, 528}, writeNoisePhoto(dir, bgr));
    Preview* preview = window->previewView();
    double actual = preview->actualPixelsScale();
    if (preview->devicePixelRatioF() == 1) {
        ASSERT_GT(actual, edit::kMaxZoomScale) << "100 % of this photo lies beyond 4";
    }

    QPoint at(preview->width() / 3, preview->height() / 2);
    QTest::mouseDClick(preview, Qt::LeftButton, {}, at);
    EXPECT_DOUBLE_EQ(preview->zoom().scale, actual);
    EXPECT_FLOAT_EQ(window->engine().getViewSettings().zoom, static_cast<float>(actual));
    expectActualPixels(shownFrame(), bgr, *preview);

    QTest::mouseDClick(preview, Qt::LeftButton, {}, at);
    EXPECT_EQ(preview->zoom(), edit::Zoom{}) << "a second double click fits again";
    // The 1 key does the same about the centre.
    QTest::keyClick(preview, Qt::Key_1);
    EXPECT_DOUBLE_EQ(preview->zoom().scale, actual);
    expectActualPixels(shownFrame(), bgr, *preview);
}

TEST_F(EditPreviewTest, WheelAtTheMaximumKeepsThePointUnderThePointer) {
    cv::Mat bgr = noisePhoto();
    open({}, {640, 528}, writeNoisePhoto(dir, bgr));
    Preview* preview = window->previewView();
    double maximum = preview->zoomLimits().maximum;
    EXPECT_DOUBLE_EQ(maximum, 2 * preview->actualPixelsScale());

    QPointF pointer(preview->width() * 0.7, preview->height() * 0.35);
    int notches = 0;
    while (preview->zoom().scale < maximum && notches < 40) {
        sendWheel(preview, pointer, 1);
        ++notches;
    }
    ASSERT_DOUBLE_EQ(preview->zoom().scale, maximum);
    const edit::Zoom atMaximum = preview->zoom();
    edit::ImagePoint held = edit::imagePointAt({pointer.x(), pointer.y()}, atMaximum, preview->viewSize(), 1.5);
    QImage before = shownFrame();
    for (int i = 0; i < 4; ++i) sendWheel(preview, pointer, 1);
    EXPECT_EQ(preview->zoom(), atMaximum) << "extra notches at the maximum move nothing";
    edit::ViewPoint now = edit::viewPointOf(held, preview->zoom(), preview->viewSize(), 1.5);
    EXPECT_NEAR(now.x, pointer.x(), 1e-6);
    EXPECT_NEAR(now.y, pointer.y(), 1e-6);
    QImage after = shownFrame();
    EXPECT_EQ(before, after) << "the picture stayed where it was";
}

TEST_F(EditPreviewTest, KeysZoomFitAndSwitchFullScreen) {
    open();
    Preview* preview = window->previewView();
    EXPECT_EQ(window->focusWidget(), preview) << "the photo takes the keys";
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double scale;
    } steps[] = {
        {Qt::Key_Plus, Qt::ShiftModifier, 1.25},
        {Qt::Key_Plus, Qt::KeypadModifier, 1.5625},
        {Qt::Key_Minus, Qt::NoModifier, 1.25},
        {Qt::Key_0, Qt::NoModifier, 1},
        {Qt::Key_Equal, Qt::NoModifier, 1.25},
        {Qt::Key_1, Qt::NoModifier, preview->actualPixelsScale()},
        {Qt::Key_0, Qt::KeypadModifier, 1},
        {Qt::Key_Plus, Qt::ControlModifier, 1.25},
        {Qt::Key_0, Qt::ControlModifier, 1},
    };
    for (const Step& step : steps) {
        QTest::keyClick(preview, step.key, step.modifiers);
        EXPECT_DOUBLE_EQ(preview->zoom().scale, step.scale) << QKeySequence(step.key).toString().toStdString();
        EXPECT_FLOAT_EQ(window->engine().getViewSettings().zoom, static_cast<float>(step.scale));
    }
    checkFrame(shownFrame(), originalEverywhere, "after the keys");

    QTest::keyClick(preview, Qt::Key_F11);
    EXPECT_TRUE(window->isFullScreen());
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_FALSE(window->isFullScreen()) << "Escape leaves full screen first";
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(preview, Qt::Key_F11);
    EXPECT_TRUE(window->isFullScreen());
    QTest::keyClick(preview, Qt::Key_F11);
    EXPECT_FALSE(window->isFullScreen());
}

TEST_F(EditPreviewTest, ZoomShowsAsAPercentageForAMoment) {
    open();
    Preview* preview = window->previewView();
    auto* level = preview->findChild<QLabel*>("zoomLevel");
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->isVisible());
    QTest::keyClick(preview, Qt::Key_1);
    EXPECT_TRUE(level->isVisible());
    EXPECT_EQ(level->text(), "100 %");
    EXPECT_TRUE(preview->accessibleDescription().contains("100 %"));
    QTest::keyClick(preview, Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_EQ(level->text(), "125 %");
    EXPECT_TRUE(level->isVisible());
    EXPECT_TRUE(test::waitFor([&] { return !level->isVisible(); }, 5)) << "it goes after a moment";
    // The fitted photo, as a share of its pixels.
    QTest::keyClick(preview, Qt::Key_0);
    EXPECT_EQ(level->text(), QString("%1 %").arg(std::lround(100 / preview->actualPixelsScale())));
}

TEST_F(EditPreviewTest, SplitShowsADividerLineAndBeforeAndAfterOnTheirSides) {
    open({ZrRecipeStep{"inv", {}}});
    Preview* preview = window->previewView();
    auto* before = preview->findChild<QLabel*>("beforeLabel");
    auto* after = preview->findChild<QLabel*>("afterLabel");
    ASSERT_TRUE(before && after);
    EXPECT_FALSE(before->isVisible());
    EXPECT_FALSE(after->isVisible());

    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "top/bottom" : "left/right");
        QTest::keyClick(window.get(), Qt::Key_S);
        ASSERT_TRUE(isSplit(window->split()));
        preview->setSplitFromTouch({preview->width() * 0.4, preview->height() * 0.4});
        QImage frame = shownFrame();
        double ratio = preview->devicePixelRatioF();
        double divider = preview->splitValue() * (vertical ? preview->height() : preview->width());
        // The line: white pixels along the divider, inside the photo (neither side is white there).
        int onLine = 0;
        for (int i = 1; i < 10; ++i) {
            double along = (vertical ? preview->width() : preview->height()) * (0.3 + 0.04 * i);
            int best = 0;
            for (int offset = -2; offset <= 2; ++offset) {
                int across = static_cast<int>(std::floor(divider * ratio)) + offset;
                QColor c = vertical ? frame.pixelColor(static_cast<int>(along * ratio), across)
                                    : frame.pixelColor(across, static_cast<int>(along * ratio));
                best = std::max(best, std::min({c.red(), c.green(), c.blue()}));
            }
            if (best >= 240) ++onLine;
        }
        EXPECT_EQ(onLine, 9) << "a white divider line";
        // A few points away the picture is the photo again (no thick bar).
        checkFrame(
            frame,
            [&](edit::ViewPoint p) {
                double at = vertical ? p.y : p.x;
                if (std::abs(at - divider) < 3) return Expect::skip;
                return at < divider ? Expect::original : Expect::inverted;
            },
            "beside the line");

        ASSERT_TRUE(before->isVisible());
        ASSERT_TRUE(after->isVisible());
        EXPECT_EQ(before->text(), "Before");
        EXPECT_EQ(after->text(), "After");
        QRect b = before->geometry();
        QRect a = after->geometry();
        if (vertical) {
            EXPECT_LT(b.bottom(), divider);
            EXPECT_GT(a.top(), divider);
        } else {
            EXPECT_LT(b.right(), divider);
            EXPECT_GT(a.left(), divider);
        }
        for (const QRect& r : {b, a}) EXPECT_TRUE(QRect(QPoint(), preview->size()).contains(r));
        // Dragged to either end, a label that would cross the divider steps aside.
        for (double end : {0.0, 1.0}) {
            preview->setSplitFromTouch({preview->width() * end, preview->height() * end});
            double at = preview->splitValue() * (vertical ? preview->height() : preview->width());
            QRect b = before->geometry();
            QRect a = after->geometry();
            if (before->isVisible()) EXPECT_LT(vertical ? b.bottom() : b.right(), at) << end;
            if (after->isVisible()) EXPECT_GT(vertical ? a.top() : a.left(), at) << end;
            EXPECT_TRUE(before->isVisible() || after->isVisible()) << end;
        }
    }
    QTest::keyClick(window.get(), Qt::Key_S);
    EXPECT_FALSE(before->isVisible());
    EXPECT_FALSE(after->isVisible());
    QImage frame = shownFrame();
    checkFrame(frame, [](edit::ViewPoint) { return Expect::inverted; }, "no line without the split");
}

TEST_F(EditPreviewTest, SplitButtonIsNamedAndWorksFromMouseAndKeyboard) {
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    open();
    TouchableImageView* button = window->topBar()->splitButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), "Split");
    EXPECT_TRUE(button->toolTip().contains("(S)")) << button->toolTip().toStdString();
    EXPECT_EQ(window->previewView()->accessibleName(), "Photo");
    QAccessibleInterface* photo = QAccessible::queryAccessibleInterface(window->previewView());
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->text(QAccessible::Name), "Photo");
    QAccessibleInterface* split = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->role(), QAccessible::Button);

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window->split(), ZrViewMode::splitTopBottom) << "the clicks cycled the split";
    EXPECT_EQ(button->asset(), "split_active");

    // From the keyboard alone: the button takes the focus, Space presses it, the zoom keys still work.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(window->split(), ZrViewMode::plain);
    EXPECT_EQ(button->asset(), "split");
    QTest::keyClick(window->previewView(), Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(window->previewView()->zoom().scale, 1.25);
    QTest::keyClick(window->previewView(), Qt::Key_S);
    EXPECT_EQ(window->split(), ZrViewMode::splitLeftRight);
}

TEST_F(EditPreviewTest, ShowsThatThePhotoIsLoading) {
    cv::Mat bgr = noisePhoto();
    std::unique_ptr<EditViewController> editor = makeEditor(writeNoisePhoto(dir, bgr));
    editor->resize(640, 576);
    QSignalSpy first(editor.get(), &EditViewController::firstFrameShown);
    auto* loading = editor->previewView()->findChild<QLabel*>("loading");
    ASSERT_NE(loading, nullptr);
    EXPECT_FALSE(loading->isHidden()) << "from the start";
    EXPECT_TRUE(loading->text().contains("noise.png")) << loading->text().toStdString();
    EXPECT_EQ(editor->session().phase(), PreviewSession::Phase::loading);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    if (first.count() == 0) {
        Preview* preview = editor->previewView();
        QRect centre(preview->width() / 4, preview->height() / 4, preview->width() / 2, preview->height() / 2);
        EXPECT_TRUE(centre.contains(loading->geometry().center()));
        ASSERT_TRUE(first.wait(20000));
    }
    EXPECT_FALSE(loading->isVisible()) << "gone with the first frame";
    EXPECT_EQ(editor->session().phase(), PreviewSession::Phase::live);
}

}  // namespace
