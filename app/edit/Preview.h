#pragma once

#include <memory>

#include <QImage>
#include <QOpenGLWidget>
#include <QPointF>
#include <QTimer>

#include "app/edit/PreviewDelegate.h"
#include "app/edit/PreviewLayer.h"
#include "app/edit/ViewRotation.h"
#include "app/edit/ZoomMath.h"

class QGestureEvent;
class QKeyEvent;
class QLabel;
class QNativeGestureEvent;
class QTouchEvent;

// The view the engine draws the edited photo on. It hosts the GPU layer the renderer presents
// into and a still snapshot shown while the GPU side is paused, and turns gestures into numbers:
// pinch and pan into a zoom, a touch in the comparison modes into the divider's position. It
// never renders the photo itself; its delegate hands the numbers to the engine.
//
// Gestures: a touch screen's pinch and two-finger pan, a touchpad's pinch (about the pointer),
// the mouse wheel (about the pointer), dragging with the mouse, a double click (fitted or 100 %,
// one image pixel per device pixel) and the keys + and - (a wheel notch about the centre), 0
// (fitted) and 1 (100 %) all go through the same live zoom and its clamping, and count as
// gestures in progress so that the last one to end commits the zoom. The zoom reaches 100 % of
// any photo: its limits follow the photo's pixel size (edit::zoomLimits).
//
// Overlays: the zoom as a percentage of 100 % for a moment after it changes, and in the split
// modes a thin divider line with "Before" and "After" on their sides of it.
class Preview : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit Preview(PreviewDelegate* delegate, QWidget* parent = nullptr);
    ~Preview() override;

    // The GPU layer, of the widget's size in pixels. removeGlLayer hands it back to the caller,
    // which releases its GL objects on the render queue (PreviewLayer::releaseGl).
    PreviewLayer* addGlLayer();
    std::unique_ptr<PreviewLayer> removeGlLayer();
    PreviewLayer* glLayer() const { return mGlLayer.get(); }

    // The still snapshot, drawn aspect-fit above the GPU layer while it is set.
    void addPausedLayer(const QImage& image);
    void removePausedLayer();
    bool hasPausedLayer() const { return !pausedLayerImage.isNull(); }
    const QImage& pausedImage() const { return pausedLayerImage; }

    // Frames are shown converted by the table (from the photo's colours to the display's), in
    // the pass that draws them; none shows them as they are.
    void setColorLut(std::shared_ptr<const ZrColorLut> lut);
    const std::shared_ptr<const ZrColorLut>& colorLut() const { return mPainter.colorLut(); }

    // Gives the GPU layer the widget's size in pixels; runs after every resize and change of
    // the device pixel ratio, and signals resized when either size changed.
    void layoutLayers();

    // The view the engine draws: the widget's size, its sides swapped while turned.
    edit::ViewSize viewSize() const;
    // Turns the content by 0, 90 or -90 degrees about the widget's centre (a phone held
    // sideways): the GPU layer gets the turned view's size, touches are read in it.
    void setContentRotation(double degrees);
    double contentRotation() const { return mRotation.degrees; }
    // The fitted image size in points.
    edit::ViewSize imageSize() const;

    // What the engine is asked to show, which decides what touches and gestures do: zoom and
    // pan in the plain view, the divider in the split modes, nothing in the rotation view.
    ZrViewMode viewMode() const { return mViewMode; }
    void setViewMode(ZrViewMode mode);
    // The divider's position: a fraction of the view's width (left/right) or height (top/bottom).
    double splitValue() const { return mSplitValue; }
    void setSplitValue(double value);
    double imageAspect() const { return mImageAspect; }
    void setImageAspect(double aspect);
    // Width in pixels of the image the engine shows, for 100 % and the zoom's limits.
    void setImagePixelWidth(double width) { mImagePixelWidth = width; }
    // The scale of 100 % (0 while the image's width is unknown) and the limits it gives.
    double actualPixelsScale() const;
    edit::ZoomLimits zoomLimits() const;
    const edit::Zoom& zoom() const { return mZoom; }
    void setZoom(const edit::Zoom& zoom);
    const edit::Zoom& curZoom() const { return mCurZoom; }
    int activeGestures() const { return nrActiveRecognizers; }

    // The pinch and pan recognisers (with the desktop's wheel, drag and double click). While they
    // are removed, and outside the normal mode, no gesture changes the zoom.
    void addGestureRecognizers();
    void removeGestureRecognizers();
    bool hasGestureRecognizers() const { return mRecognizersAttached; }

    // The recognisers' actions. scale is relative to the start of the pinch, translation is in
    // points from the start of the pan.
    void onZoom(Qt::GestureState state, double scale);
    void onPan(Qt::GestureState state, QPointF translation);
    // A touchpad pinch: like onZoom, about the pointer's position.
    void onZoomAbout(Qt::GestureState state, double scale, QPointF anchor);
    // A wheel step (factor) about a point, and the double click's toggle between fitted and 100 %.
    void zoomBy(double factor, QPointF anchor);
    void toggleActualPixels(QPointF anchor);
    void zoomToFit();
    // 100 %, about the anchor, with the image's pixels on device pixels.
    void zoomToActualPixels(QPointF anchor);
    // +, -, 0 and 1 (with or without Control, Shift or the keypad); false for any other key.
    bool handleZoomKey(QKeyEvent* event);
    // Shows the scale as a percentage of 100 % for a moment.
    void showZoomLevel(double scale);
    // The divider from a touch (or the mouse) in the comparison modes.
    void setSplitFromTouch(QPointF point);

signals:
    // A newly presented frame has been drawn (GUI thread).
    void frameShown(const PreviewLayer::FrameInfo& frame);
    // The widget's size in points or pixels changed (the layer has the new pixel size).
    void resized();

protected:
    bool event(QEvent* event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Each source of zoom and pan counts itself once between its start and its end.
    enum Source { pinchSource, panSource, touchpadSource, mouseSource, stepSource, sourceCount };

    bool acceptsGestures() const { return mViewMode == ZrViewMode::plain && mRecognizersAttached; }
    bool gestureBegan(Source source);
    bool gestureEnded(Source source);
    void gestureCountChanged(int previous);
    void clampZoom();
    void panBy(QPointF widgetTranslation);
    edit::ViewPoint toView(QPointF widgetPoint) const;
    void setZoomInOneStep(const edit::Zoom& target);
    void handleGestureEvent(QGestureEvent* event);
    void handleNativeGesture(QNativeGestureEvent* event);
    void handleTouch(QTouchEvent* event);
    void releaseGuiResources();
    // Where the displayed image lies in the view, within the view's bounds.
    QRectF shownImageRect() const;
    void layoutOverlays();
    void paintDivider();

    PreviewDelegate* delegate;
    std::unique_ptr<PreviewLayer> mGlLayer;
    QImage pausedLayerImage;
    ZrViewMode mViewMode = ZrViewMode::plain;
    edit::ViewRotation mRotation;
    double mSplitValue = 0.5;
    double mImageAspect = 1.0;
    double mImagePixelWidth = 0;
    edit::Zoom mZoom;
    edit::Zoom mCurZoom;
    int nrActiveRecognizers = 0;
    bool mRecognizersAttached = false;
    bool mActive[sourceCount] = {};
    double mTouchpadScale = 1;
    QPointF mMousePressPosition;
    ZrSize mLaidOutPixels;
    QSize mLaidOutSize;
    PreviewLayer::Painter mPainter;
    QLabel* mZoomLevel = nullptr;
    QTimer mZoomLevelTimer;
    double mShownScale = 1;  // the scale the zoom level showed last
    QLabel* mBeforeLabel = nullptr;
    QLabel* mAfterLabel = nullptr;
};
