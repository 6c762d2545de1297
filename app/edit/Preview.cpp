#include "app/edit/Preview.h"

#include <cmath>

#include <QGestureEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPanGesture>
#include <QPinchGesture>
#include <QTouchEvent>
#include <QWheelEvent>

#include "app/base/Color.h"
#include "app/edit/PreviewTexts.h"

namespace {

// One notch of a mouse wheel (120 eighths of a degree) or one + or - zooms by this factor.
constexpr double kWheelStepFactor = 1.25;
// How long the zoom's percentage stays after the last change, in milliseconds.
constexpr int kZoomLevelShownMs = 1200;
// Distance of the Before and After labels from the shown image's edges, in points.
constexpr int kOverlayMargin = 12;
// The zoom level sits this far above the bottom edge, in points.
constexpr int kZoomLevelBottom = 24;

// Light text on a dark translucent plate, readable over any photo.
QLabel* overlayLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 150); "
                                        "border-radius: 4px; padding: 3px 8px; }"));
    // Clicks pass through to the preview, so a drag or a divider move can start on top of a label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

}  // namespace

Preview::Preview(PreviewDelegate* previewDelegate, QWidget* parent)
    : QOpenGLWidget(parent), delegate(previewDelegate) {
    // Without this attribute Qt delivers no touch events to the widget; strong focus lets it take
    // the zoom keys after a click or a Tab.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(edit::text(edit::kPhotoName));
    mZoomLevel = overlayLabel(QString(), "zoomLevel", this);
    mBeforeLabel = overlayLabel(edit::text(edit::kBeforeLabel), "beforeLabel", this);
    mAfterLabel = overlayLabel(edit::text(edit::kAfterLabel), "afterLabel", this);
    mZoomLevelTimer.setSingleShot(true);
    mZoomLevelTimer.setInterval(kZoomLevelShownMs);
    connect(&mZoomLevelTimer, &QTimer::timeout, mZoomLevel, &QWidget::hide);
    addGestureRecognizers();
}

// The paint request goes first, so that the layer can no longer ask a half-destroyed widget to
// repaint. The GL objects of mPainter need this widget's context to be current while they are
// released.
Preview::~Preview() {
    if (mGlLayer) mGlLayer->setPaintRequest(nullptr);
    makeCurrent();
    releaseGuiResources();
    doneCurrent();
}

// Calling it again returns the existing layer, which the preview owns until removeGlLayer.
PreviewLayer* Preview::addGlLayer() {
    if (mGlLayer) return mGlLayer.get();
    mGlLayer = std::make_unique<PreviewLayer>();
    mGlLayer->setPaintRequest([this] {
        // The queued call runs update() from the event loop of the widget's own thread, whichever
        // thread the layer calls from; Qt allows widget calls only there.
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    });
    layoutLayers();
    return mGlLayer.get();
}

// Moving out of the member leaves it null, so glLayer() returns null at once and the next paintGL
// clears to the background. The callback is cut before the caller gets the layer.
std::unique_ptr<PreviewLayer> Preview::removeGlLayer() {
    if (mGlLayer) mGlLayer->setPaintRequest(nullptr);
    update();
    return std::move(mGlLayer);
}

void Preview::addPausedLayer(const QImage& image) {
    pausedLayerImage = image;
    update();
}

void Preview::setColorLut(std::shared_ptr<const ZrColorLut> lut) {
    mPainter.setColorLut(std::move(lut));
    update();
}

void Preview::removePausedLayer() {
    pausedLayerImage = QImage();
    update();
}

// The layer gets its size even when nothing changed, since it may have just been added. One resize
// can arrive through both resizeEvent and resizeGL, and the stored sizes keep resized from being
// emitted twice. Both are compared because pixels can change while size() stays: 800x600 points
// are 1600x1200 pixels at ratio 2, and 1200x1600 once turned.
void Preview::layoutLayers() {
    double ratio = devicePixelRatioF();
    edit::ViewSize view = viewSize();
    ZrSize pixels{static_cast<int32_t>(std::lround(view.width * ratio)),
                  static_cast<int32_t>(std::lround(view.height * ratio))};
    if (mGlLayer) mGlLayer->setDrawableSize(pixels);
    if (pixels == mLaidOutPixels && size() == mLaidOutSize) return;
    mLaidOutPixels = pixels;
    mLaidOutSize = size();
    emit resized();
}

edit::ViewSize Preview::viewSize() const {
    QSizeF view = mRotation.viewSize(QSizeF(size()));
    return {view.width(), view.height()};
}

// The rotation is stored first, because layoutLayers and layoutOverlays read it through viewSize.
// The painter takes whole quarter turns, so -90 degrees becomes -1.
void Preview::setContentRotation(double degrees) {
    if (degrees == mRotation.degrees) return;
    mRotation.degrees = degrees;
    mPainter.setQuarterTurns(static_cast<int>(degrees / 90));
    layoutLayers();
    layoutOverlays();
    update();
}

edit::ViewPoint Preview::toView(QPointF widgetPoint) const {
    QPointF view = mRotation.toView(widgetPoint, QSizeF(size()));
    return {view.x(), view.y()};
}

edit::ViewSize Preview::imageSize() const { return edit::fittedImageSize(viewSize(), mImageAspect); }

void Preview::setImageAspect(double aspect) {
    mImageAspect = aspect;
    layoutOverlays();
}

void Preview::setSplitValue(double value) {
    mSplitValue = value;
    layoutOverlays();
    update();
}

// Sets the committed zoom and leaves mCurZoom and the delegate alone. If a gesture is running, its
// next step is computed from this new base and its end overwrites it.
void Preview::setZoom(const edit::Zoom& zoom) {
    mZoom = zoom;
    layoutOverlays();
}

double Preview::actualPixelsScale() const {
    return edit::actualPixelsScale(mImagePixelWidth, viewSize(), mImageAspect, devicePixelRatioF());
}

edit::ZoomLimits Preview::zoomLimits() const { return edit::zoomLimits(actualPixelsScale()); }

void Preview::addGestureRecognizers() {
    if (mRecognizersAttached) return;
    grabGesture(Qt::PinchGesture);
    grabGesture(Qt::PanGesture);
    mRecognizersAttached = true;
    // No gesture can be in progress on recognisers that were just attached.
    nrActiveRecognizers = 0;
    for (bool& active : mActive) active = false;
}

// A gesture cut off here keeps its flag and its place in the count, because onZoom and onPan now
// return before they reach gestureEnded; attaching again clears both.
void Preview::removeGestureRecognizers() {
    if (!mRecognizersAttached) return;
    ungrabGesture(Qt::PinchGesture);
    ungrabGesture(Qt::PanGesture);
    mRecognizersAttached = false;
}

// A source counts once however often it begins, so nrActiveRecognizers equals the number of flags
// set in mActive.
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

// The previous count tells which way it moved. From 0 to 1 the live zoom starts at the committed
// one; from 1 to 2 it is left alone, so a pan that joins a pinch keeps what the pinch did. From 2
// to 1 nothing is committed yet.
void Preview::gestureCountChanged(int previous) {
    if (nrActiveRecognizers > 0) {
        if (nrActiveRecognizers == 1 && previous == 0) mCurZoom = mZoom;
        return;
    }
    if (previous != 1) return;
    mZoom = mCurZoom;
    // Below the fitted size the zoom springs back, unless it shows 100 % of a small photo.
    double actual = actualPixelsScale();
    // With 100 % at scale 0.5, a zoom of 0.5 stays and one of 0.4 calls zoomEnded. With 100 % at
    // scale 3, or unknown (0), the threshold is 1.
    double springsBackBelow = actual > 0 ? std::min(1.0, actual) : 1.0;
    if (mZoom.scale < springsBackBelow && delegate != nullptr) delegate->zoomEnded();
}

// A pan leaves the scale as it was, so it does not bring up the percentage. The delegate hears
// last, once the zoom is within its limits and the overlays are placed.
void Preview::clampZoom() {
    mCurZoom = edit::clampZoom(mCurZoom, viewSize(), mImageAspect, zoomLimits());
    if (mCurZoom.scale != mShownScale) showZoomLevel(mCurZoom.scale);
    layoutOverlays();
    if (delegate != nullptr) delegate->zoomChanged(mCurZoom);
}

void Preview::showZoomLevel(double scale) {
    mShownScale = scale;
    int percent = edit::zoomPercent(scale, actualPixelsScale());
    mZoomLevel->setText(edit::text(edit::kZoomPercent).arg(percent));
    setAccessibleDescription(edit::text(edit::kZoomDescription).arg(percent));
    // The text's width changes with its digits, so the label is resized before layoutOverlays
    // centres it. Starting the timer while it runs restarts it, which counts the 1200 ms from the
    // latest change.
    mZoomLevel->adjustSize();
    mZoomLevel->show();
    mZoomLevel->raise();
    layoutOverlays();
    mZoomLevelTimer.start();
}

// The factor is the total since the pinch began, so it multiplies the committed scale and not the
// live one: from 2, updates of 1.1 and then 1.5 give 2.2 and 3. Just the scale is written, so a
// pan running at the same time keeps its panx and pany.
void Preview::onZoom(Qt::GestureState state, double scale) {
    if (!acceptsGestures()) return;
    if (state == Qt::GestureStarted) gestureBegan(pinchSource);
    if (state == Qt::GestureStarted || state == Qt::GestureUpdated) {
        mCurZoom.scale = mZoom.scale * scale;
        clampZoom();
    }
    if (state == Qt::GestureFinished) gestureEnded(pinchSource);
}

// A cancelled pan is dropped before it can move anything. The finishing translation is applied
// before gestureEnded, since that call may commit mCurZoom.
void Preview::onPan(Qt::GestureState state, QPointF translation) {
    if (!acceptsGestures()) return;
    if (state != Qt::GestureStarted && state != Qt::GestureUpdated && state != Qt::GestureFinished)
        return;
    if (state == Qt::GestureStarted) gestureBegan(panSource);
    panBy(translation);
    if (state == Qt::GestureFinished) gestureEnded(panSource);
}

// Pan is kept as a fraction of the view: 80 points in a view 800 wide add 0.1 to the committed
// panx. The vector is turned first, so that the image follows the finger in a turned view too.
void Preview::panBy(QPointF widgetTranslation) {
    QPointF translation = mRotation.vectorToView(widgetTranslation);
    edit::ViewSize view = viewSize();
    mCurZoom.panx = mZoom.panx + translation.x() / view.width;
    mCurZoom.pany = mZoom.pany + translation.y() / view.height;
    clampZoom();
}

// Unlike onZoom this replaces the whole live zoom, because keeping the anchor in place changes the
// pan along with the scale.
void Preview::onZoomAbout(Qt::GestureState state, double scale, QPointF anchor) {
    if (!acceptsGestures()) return;
    if (state == Qt::GestureStarted) gestureBegan(touchpadSource);
    if (state == Qt::GestureStarted || state == Qt::GestureUpdated) {
        mCurZoom = edit::zoomAbout(mZoom, scale, toView(anchor), viewSize(), mImageAspect,
                                   zoomLimits());
        clampZoom();
    }
    if (state == Qt::GestureFinished) gestureEnded(touchpadSource);
}

void Preview::setZoomInOneStep(const edit::Zoom& target) {
    // A step is a whole gesture at once; it waits while another gesture is in progress.
    if (!acceptsGestures() || nrActiveRecognizers > 0) return;
    // This copies mZoom over mCurZoom, so the target has to be assigned after it.
    gestureBegan(stepSource);
    mCurZoom = target;
    clampZoom();
    gestureEnded(stepSource);
}

void Preview::zoomBy(double factor, QPointF anchor) {
    setZoomInOneStep(edit::zoomAbout(mZoom, factor, toView(anchor), viewSize(), mImageAspect,
                                     zoomLimits()));
}

// Any scale other than exactly 1 goes back to fitted, whether it is smaller, larger or at 100 %.
void Preview::toggleActualPixels(QPointF anchor) {
    if (mZoom.scale != 1) {
        zoomToFit();
    } else {
        zoomToActualPixels(anchor);
    }
}

void Preview::zoomToFit() { setZoomInOneStep(edit::Zoom{}); }

// Does nothing while the image's pixel width is unknown. zoomAbout takes a factor relative to the
// committed zoom, hence the division: from scale 2 to a 100 % at scale 5 it is 2.5. Clamping can
// move the pan, so the target is clamped before its pixels are aligned.
void Preview::zoomToActualPixels(QPointF anchor) {
    double actual = actualPixelsScale();
    if (actual <= 0) return;
    edit::ViewSize view = viewSize();
    edit::ZoomLimits limits = zoomLimits();
    edit::Zoom target = edit::zoomAbout(mZoom, actual / mZoom.scale, toView(anchor), view,
                                        mImageAspect, limits);
    target = edit::clampZoom(target, view, mImageAspect, limits);
    setZoomInOneStep(edit::alignedToDevicePixels(target, view, mImageAspect, devicePixelRatioF()));
}

void Preview::setViewMode(ZrViewMode mode) {
    mViewMode = mode;
    layoutOverlays();
    update();
}

// The delegate is told here and not in setSplitValue, so a value set from outside does not come
// back as a change.
void Preview::setSplitFromTouch(QPointF point) {
    if (!isSplit(mViewMode)) return;
    mSplitValue = edit::splitValueFromTouch(mViewMode, toView(point), viewSize(), mImageAspect);
    layoutOverlays();
    update();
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

// Both gestures can arrive in one event; the pinch is then handled first and the pan joins the
// count. Qt's totals since the start are passed on, because onZoom and onPan compute from the
// committed zoom.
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
        // onZoomAbout wants the scale since the start, while the touchpad reports changes, so they
        // are multiplied up from 1 for each pinch: two events of 0.1 give 1.1 and then 1.21.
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

// Qt sends no updates for a touch whose begin was not accepted. A cancelled touch, or one without
// points, leaves the divider where it is; with several fingers the first point moves it.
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
    // The press position stays fixed for the whole drag, as panBy adds the full distance to the
    // committed pan.
    mMousePressPosition = event->position();
    gestureBegan(mouseSource);
    // A zero move reports the zoom to the delegate as soon as the drag starts.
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
    // The release that ends a double click finds mouseSource inactive and stops here, so it does
    // not pan the zoom that was just toggled.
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
    // A purely horizontal scroll is ignored, so Qt can offer it to the parent widget.
    if (notches == 0) {
        event->ignore();
        return;
    }
    event->accept();
    // Two notches forward give 1.25 squared, 1.5625, and one back gives 0.8. A fine wheel's 60
    // units are half a notch, about 1.118, so small steps multiply up to the same zoom as whole
    // ones.
    zoomBy(std::pow(kWheelStepFactor, notches), event->position());
}

void Preview::keyPressEvent(QKeyEvent* event) {
    if (!handleZoomKey(event)) QOpenGLWidget::keyPressEvent(event);
}

bool Preview::handleZoomKey(QKeyEvent* event) {
    // Shift makes + on most layouts, the keypad's keys carry their own modifier, and Control
    // with +, - and 0 zooms as in other desktop programs.
    Qt::KeyboardModifiers others =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::ControlModifier);
    QPointF centre(width() / 2.0, height() / 2.0);
    // Alt or Meta leaves a bit in others, and the key then goes on to the base class.
    if (others == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomBy(kWheelStepFactor, centre);
            return true;
        case Qt::Key_Minus:
            // The inverse factor, 0.8, makes + followed by - return to the same scale, unless a
            // limit cut one of them short.
            zoomBy(1 / kWheelStepFactor, centre);
            return true;
        case Qt::Key_0:
            zoomToFit();
            return true;
        case Qt::Key_1:
            zoomToActualPixels(centre);
            return true;
        default:
            break;
        }
    }
    return false;
}

// Maps the image's corners, (0, 0) and (1, 1) as fractions of it, into the view and cuts the
// result to the view's bounds, so that the labels stay in sight when the photo is zoomed in.
QRectF Preview::shownImageRect() const {
    // Between gestures the controller may have set the committed zoom (a resize, the zoom back).
    const edit::Zoom& shown = nrActiveRecognizers > 0 ? mCurZoom : mZoom;
    edit::ViewSize view = viewSize();
    edit::ViewPoint topLeft = edit::viewPointOf({0, 0}, shown, view, mImageAspect);
    edit::ViewPoint bottomRight = edit::viewPointOf({1, 1}, shown, view, mImageAspect);
    return QRectF(QPointF(topLeft.x, topLeft.y), QPointF(bottomRight.x, bottomRight.y))
        .intersected(QRectF(0, 0, view.width, view.height));
}

void Preview::layoutOverlays() {
    // Placed before the mode check, since the percentage does not depend on the split modes. It
    // uses the widget's own size, so it stays at the bottom edge when the content is turned.
    mZoomLevel->move((width() - mZoomLevel->width()) / 2,
                     height() - kZoomLevelBottom - mZoomLevel->height());
    if (!isSplit(mViewMode)) {
        mBeforeLabel->hide();
        mAfterLabel->hide();
        return;
    }
    mBeforeLabel->adjustSize();
    mAfterLabel->adjustSize();
    QRect image = shownImageRect().toAlignedRect();
    // Before on the original's side, top-left; After on the edited side. A label that would
    // cross the divider (dragged close to the photo's edge) steps aside. Places are in the view
    // (turned with a sideways phone); the labels themselves stay upright, centred on them.
    QRect before(QPoint(image.left() + kOverlayMargin, image.top() + kOverlayMargin), mBeforeLabel->size());
    bool leftRight = mViewMode == ZrViewMode::splitLeftRight;
    // QRect::right() is the last column inside the rectangle, hence the + 1. For an image from 0
    // to 800 and a label 50 wide, x is 799 + 1 - 12 - 50 = 738, which leaves 12 points to the
    // edge.
    QPoint afterCorner = leftRight ? QPoint(image.right() + 1 - kOverlayMargin - mAfterLabel->width(),
                                            image.top() + kOverlayMargin)
                                   : QPoint(image.left() + kOverlayMargin,
                                            image.bottom() + 1 - kOverlayMargin - mAfterLabel->height());
    QRect after(afterCorner, mAfterLabel->size());
    QTransform toWidget = mRotation.toWidget(QSizeF(size()));
    auto place = [&toWidget](QLabel* label, const QRect& inView) {
        QPointF centre = toWidget.map(QRectF(inView).center());
        label->move((centre - QPointF(label->width() / 2.0, label->height() / 2.0)).toPoint());
    };
    place(mBeforeLabel, before);
    place(mAfterLabel, after);
    edit::ViewSize view = viewSize();
    double divider = mSplitValue * (leftRight ? view.width : view.height);
    // A Before label 60 wide at x 12 ends at column 71, so the divider has to lie beyond 83. In a
    // view 800 wide, a split of 0.1 (80) hides it and 0.5 (400) shows it.
    mBeforeLabel->setVisible((leftRight ? before.right() : before.bottom()) < divider - kOverlayMargin);
    mAfterLabel->setVisible((leftRight ? after.left() : after.top()) > divider + kOverlayMargin);
}

// The position is a fraction of the view, while the line's ends come from the visible image, so it
// does not run into the empty bands around the photo.
void Preview::paintDivider() {
    QRectF image = shownImageRect();
    if (image.isEmpty()) return;
    QPainter painter(this);
    painter.setTransform(mRotation.toWidget(QSizeF(size())));
    painter.setPen(QPen(Color::white.qcolor(), 1));
    edit::ViewSize view = viewSize();
    if (mViewMode == ZrViewMode::splitLeftRight) {
        double x = mSplitValue * view.width;
        painter.drawLine(QPointF(x, image.top()), QPointF(x, image.bottom()));
    } else {
        double y = mSplitValue * view.height;
        painter.drawLine(QPointF(image.left(), y), QPointF(image.right(), y));
    }
}

void Preview::initializeGL() {}

// Also called when only the device pixel ratio changed (another screen).
void Preview::resizeGL(int, int) { layoutLayers(); }

void Preview::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    // Also called here because the base class may not reach resizeGL while the widget has no GL
    // context yet.
    layoutLayers();
    layoutOverlays();
}

// Draws from back to front: the frame or the plain background, the snapshot, then the divider.
// Without a layer the && stops early and newFrame stays false, so no frame is reported.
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
        painter.setTransform(mRotation.toWidget(QSizeF(size())));
        QSizeF view = mRotation.viewSize(QSizeF(size()));
        // Fits the snapshot into the view and centres it: 4000x3000 in a view of 800x800 becomes
        // 800x600, with 100 points above and below.
        QSizeF fitted = QSizeF(pausedLayerImage.size()).scaled(view, Qt::KeepAspectRatio);
        QRectF target(QPointF((view.width() - fitted.width()) / 2, (view.height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, pausedLayerImage);
    }
    // No divider is drawn when the layer painted nothing, even if a snapshot is up.
    if (drawn && isSplit(mViewMode)) paintDivider();
    // Comes last, so that listeners hear of a frame after its overlays are drawn too.
    if (newFrame) emit frameShown(shown);
}

void Preview::releaseGuiResources() { mPainter.release(); }
