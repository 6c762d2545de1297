// The crop view's overlay in a real window: how dark its mask is, how large its corner handles
// are, and that a preset ends a drag in progress.

#include <cmath>

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "app/edit/CropOverlay.h"
#include "tests/app/QtTestEnvironment.h"

namespace {

// A 400 x 600 white preview showing an image of aspect 1.5: the limits, and so the rectangle
// of free mode, are (48, 198.67, 304, 202.67).
class CropOverlayView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
        preview.resize(400, 600);
        QPalette colours = preview.palette();
        colours.setColor(QPalette::Window, Qt::white);
        preview.setPalette(colours);
        preview.setAutoFillBackground(true);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        overlay = new CropOverlay(&preview);
        overlay->startCrop(1.5);
        QApplication::processEvents();
    }

    // The grey of the shown preview at a point, 0..255.
    int greyAt(double x, double y) {
        QImage picture = preview.grab().toImage();
        double ratio = picture.devicePixelRatio();
        return picture.pixelColor(int(x * ratio), int(y * ratio)).red();
    }

    void mouse(QEvent::Type type, QPointF at) {
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, overlay->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(overlay, &event);
    }

    QWidget preview;
    CropOverlay* overlay = nullptr;
};

TEST_F(CropOverlayView, MaskHalvesTheImageOutsideAndCornerHandlesHaveRadiusTwelve) {
    // White under black at alpha 0.5.
    EXPECT_NEAR(greyAt(5, 5), 127.5, 1.5);
    EXPECT_EQ(greyAt(200, 300), 255) << "inside the rectangle";
    // 8.3 points from the top-left corner, outside the rectangle: on the handle.
    EXPECT_EQ(greyAt(42, 193), 255);
    // 14 points from it: the mask again.
    EXPECT_NEAR(greyAt(38, 188.7), 127.5, 1.5);
}

TEST_F(CropOverlayView, APresetEndsTheDragInProgress) {
    edit::ViewRect limits = overlay->limits();
    QPointF corner(limits.x + limits.width, limits.y + limits.height);
    mouse(QEvent::MouseButtonPress, corner);
    mouse(QEvent::MouseMove, corner - QPointF(60, 40));
    ASSERT_LT(overlay->cropRect().width, limits.width) << "the drag resizes";
    overlay->setCropMode(Crop::Mode::r1_1);
    edit::ViewRect square = overlay->cropRect();
    EXPECT_NEAR(square.width, square.height, 1e-9);
    mouse(QEvent::MouseMove, corner - QPointF(120, 80));
    mouse(QEvent::MouseButtonRelease, corner - QPointF(120, 80));
    EXPECT_EQ(overlay->cropRect().x, square.x);
    EXPECT_EQ(overlay->cropRect().width, square.width);
    EXPECT_EQ(overlay->cropRect().height, square.height);
}

}  // namespace
