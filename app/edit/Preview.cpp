#include "app/edit/Preview.h"

#include <cmath>

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPanGesture>
#include <QPinchGesture>
#include <QTouchEvent>
#include <QWheelEvent>

#include "app/base/Color.h"

namespace {

// One notch of a mouse wheel (120 eighths of a degree) zooms by this factor.
constexpr double kWheelStepFactor = 1.25;

edit::ViewPoint toViewPoint(QPointF point) { return {point.x(), point.y()}; }

}  // namespace

Preview::Preview(PreviewDelegate* previewDelegate, QWidget* parent)
    : QOpenGLWidget(parent), delegate(previewDelegate) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    addGestureRecognizers();
}

Preview::~Preview() {
    if (mGlLayer) mGlLayer->setPaintRequest(nullptr);
    makeCurrent();
    releaseGuiResources();
    doneCurrent();
}

PreviewLayer* Preview::addGlLayer() {
    if (mGlLayer) return mGlLayer.get();
    mGlLayer = std::make_unique<PreviewLayer>();
    mGlLayer->setPaintRequest([this] {
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    });
    layoutLayers();
    return mGlLayer.get();
}

std::unique_ptr<PreviewLayer> Preview::removeGlLayer() {
    if (mGlLayer) mGlLayer->setPaintRequest(nullptr);
    update();
    return std::move(mGlLayer);
}

void Preview::addPausedLayer(const QImage& image) {
    pausedLayerImage = image;
    update();
}

void Preview::removePausedLayer() {
    pausedLayerImage = QImage();
    update();
}

void Preview::layoutLayers() {
    double ratio = devicePixelRatioF();
    ZrSize pixels{static_cast<int32_t>(std::lround(width() * ratio)),
                  static_cast<int32_t>(std::lround(height() * ratio))};
    if (mGlLayer) mGlLayer->setDrawableSize(pixels);
    if (pixels == mLaidOutPixels && size() == mLaidOutSize) return;
    mLaidOutPixels = pixels;
    mLaidOutSize = size();
    emit resized();
}

edit::ViewSize Preview::viewSize() const {
    return {static_cast<double>(width()), static_cast<double>(height())};
}

edit::ViewSize Preview::imageSize() const { return edit::fittedImageSize(viewSize(), mImageAspect); }

void Preview::addGestureRecognizers() {
    if (mRecognizersAttached) return;
    grabGesture(Qt::PinchGesture);
    grabGesture(Qt::PanGesture);
    mRecognizersAttached = true;
    // No gesture can be in progress on recognisers that were just attached.
    nrActiveRecognizers = 0;
    for (bool& active : mActive) active = false;
}

void Preview::removeGestureRecognizers() {
    if (!mRecognizersAttached) return;
    ungrabGesture(Qt::PinchGesture);
    ungrabGesture(Qt::PanGesture);
    mRecognizersAttached = false;
}

bool Preview::gestureBegan(Source source) {
    // A source that began and never ended (it was cancelled) is still counted.
    if (mActive[source]) return false;
    mActive[source] = true;
    int previous = nrActiveRecognizers++;
    gestureCountChanged(previous);
    return true;
}

bool Preview::gestureEnded(Source source) {
    if (!mActive[source]) return false;
    mActive[source] = false;
    int previous = nrActiveRecognizers--;
    gestureCountChanged(previous);
    return true;
}

void Preview::gestureCountChanged(int previous) {
    if (nrActiveRecognizers > 0) {
        if (nrActiveRecognizers == 1 && previous == 0) mCurZoom = mZoom;
        return;
    }
    if (previous != 1) return;
    mZoom = mCurZoom;
    if (mZoom.scale < 1 && delegate != nullptr) delegate->zoomEnded();
}

void Preview::clampZoom() {
    mCurZoom = edit::clampZoom(mCurZoom, viewSize(), mImageAspect);
    if (delegate != nullptr) delegate->zoomChanged(mCurZoom);
}

void Preview::onZoom(Qt::GestureState state, double scale) {
    if (!acceptsGestures()) return;
    if (state == Qt::GestureStarted) gestureBegan(pinchSource);
    if (state == Qt::GestureStarted || state == Qt::GestureUpdated) {
        mCurZoom.scale = mZoom.scale * scale;
        clampZoom();
    }
    if (state == Qt::GestureFinished) gestureEnded(pinchSource);
}

void Preview::onPan(Qt::GestureState state, QPointF translation) {
    if (!acceptsGestures()) return;
    if (state != Qt::GestureStarted && state != Qt::GestureUpdated && state != Qt::GestureFinished)
        return;
    if (state == Qt::GestureStarted) gestureBegan(panSource);
    panBy(translation);
    if (state == Qt::GestureFinished) gestureEnded(panSource);
}

void Preview::panBy(QPointF translation) {
    edit::ViewSize view = viewSize();
    mCurZoom.panx = mZoom.panx + translation.x() / view.width;
    mCurZoom.pany = mZoom.pany + translation.y() / view.height;
    clampZoom();
}

void Preview::onZoomAbout(Qt::GestureState state, double scale, QPointF anchor) {
    if (!acceptsGestures()) return;
    if (state == Qt::GestureStarted) gestureBegan(touchpadSource);
    if (state == Qt::GestureStarted || state == Qt::GestureUpdated) {
        mCurZoom = edit::zoomAbout(mZoom, scale, toViewPoint(anchor), viewSize(), mImageAspect);
        clampZoom();
    }
    if (state == Qt::GestureFinished) gestureEnded(touchpadSource);
}

void Preview::setZoomInOneStep(const edit::Zoom& target) {
    // A step is a whole gesture at once; it waits while another gesture is in progress.
    if (!acceptsGestures() || nrActiveRecognizers > 0) return;
    gestureBegan(stepSource);
    mCurZoom = target;
    clampZoom();
    gestureEnded(stepSource);
}

void Preview::zoomBy(double factor, QPointF anchor) {
    setZoomInOneStep(edit::zoomAbout(mZoom, factor, toViewPoint(anchor), viewSize(), mImageAspect));
}

void Preview::toggleActualPixels(QPointF anchor) {
    if (mZoom.scale != 1) {
        setZoomInOneStep(edit::Zoom{});
        return;
    }
    double target = edit::actualPixelsScale(mImagePixelWidth, viewSize(), mImageAspect,
                                            devicePixelRatioF());
    zoomBy(target / mZoom.scale, anchor);
}

void Preview::setViewMode(ZrViewMode mode) {
    mViewMode = mode;
    update();
}

void Preview::setSplitFromTouch(QPointF point) {
    if (!isSplit(mViewMode)) return;
    mSplitValue = edit::splitValueFromTouch(mViewMode, toViewPoint(point), viewSize(), mImageAspect);
    if (delegate != nullptr) delegate->splitChanged();
}

bool Preview::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Gesture:
        handleGestureEvent(static_cast<QGestureEvent*>(event));
        return true;
    case QEvent::NativeGesture:
        handleNativeGesture(static_cast<QNativeGestureEvent*>(event));
        return true;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        handleTouch(static_cast<QTouchEvent*>(event));
        return true;
    default:
        return QOpenGLWidget::event(event);
    }
}

void Preview::handleGestureEvent(QGestureEvent* event) {
    if (auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture))) {
        event->accept(pinch);
        onZoom(pinch->state(), pinch->totalScaleFactor());
    }
    if (auto* pan = static_cast<QPanGesture*>(event->gesture(Qt::PanGesture))) {
        event->accept(pan);
        onPan(pan->state(), pan->offset());
    }
}

void Preview::handleNativeGesture(QNativeGestureEvent* event) {
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
        mTouchpadScale = 1;
        onZoomAbout(Qt::GestureStarted, mTouchpadScale, event->position());
        break;
    case Qt::ZoomNativeGesture:
        // The value is the change of scale since the previous event.
        mTouchpadScale *= 1 + event->value();
        onZoomAbout(Qt::GestureUpdated, mTouchpadScale, event->position());
        break;
    case Qt::EndNativeGesture:
        onZoomAbout(Qt::GestureFinished, mTouchpadScale, event->position());
        break;
    default:
        break;
    }
    event->accept();
}

void Preview::handleTouch(QTouchEvent* event) {
    // Accepted in every mode: in the normal mode the recognisers read the touches, and no
    // mouse events are made from them.
    event->accept();
    if (event->type() == QEvent::TouchCancel || event->points().isEmpty()) return;
    if (isSplit(mViewMode))
        setSplitFromTouch(event->points().first().position());
}

void Preview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (isSplit(mViewMode)) {
        setSplitFromTouch(event->position());
        return;
    }
    if (!acceptsGestures()) return;
    mMousePressPosition = event->position();
    gestureBegan(mouseSource);
    panBy(QPointF());
}

void Preview::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (isSplit(mViewMode)) {
        setSplitFromTouch(event->position());
        return;
    }
    if (!acceptsGestures() || !mActive[mouseSource]) return;
    panBy(event->position() - mMousePressPosition);
}

void Preview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (isSplit(mViewMode)) {
        setSplitFromTouch(event->position());
        return;
    }
    if (!acceptsGestures() || !mActive[mouseSource]) return;
    panBy(event->position() - mMousePressPosition);
    gestureEnded(mouseSource);
}

void Preview::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (isSplit(mViewMode)) {
        setSplitFromTouch(event->position());
        return;
    }
    // The press before it started a drag that did not move.
    if (mActive[mouseSource]) gestureEnded(mouseSource);
    toggleActualPixels(event->position());
}

void Preview::wheelEvent(QWheelEvent* event) {
    double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    event->accept();
    zoomBy(std::pow(kWheelStepFactor, notches), event->position());
}

void Preview::initializeGL() {}

// Also called when only the device pixel ratio changed (another screen).
void Preview::resizeGL(int, int) { layoutLayers(); }

void Preview::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    layoutLayers();
}

void Preview::paintGL() {
    QColor background = Color::background.qcolor();
    double ratio = devicePixelRatioF();
    int pixelWidth = static_cast<int>(std::lround(width() * ratio));
    int pixelHeight = static_cast<int>(std::lround(height() * ratio));
    PreviewLayer::FrameInfo shown;
    bool newFrame = false;
    bool drawn = mGlLayer && mGlLayer->paint(mPainter, defaultFramebufferObject(), pixelWidth,
                                             pixelHeight, &shown, &newFrame);
    if (!drawn) PreviewLayer::Painter::clear(defaultFramebufferObject(), background);
    if (hasPausedLayer()) {
        QPainter painter(this);
        QSizeF fitted = QSizeF(pausedLayerImage.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, pausedLayerImage);
    }
    if (newFrame) emit frameShown(shown);
}

void Preview::releaseGuiResources() { mPainter.release(); }
