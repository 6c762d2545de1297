#include "app/edit/CropOverlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/base/Color.h"
#include "app/edit/ZoomMath.h"

namespace {

// The guide lines: visible on any photo without hiding it.
constexpr double kGridAlpha = 0.55;
constexpr int kStraightenDivisions = 6;

QRectF toQRect(const edit::ViewRect& r) { return {r.x, r.y, r.width, r.height}; }

bool isCorner(Crop::Anchor anchor) {
    return anchor == Crop::Anchor::topLeft || anchor == Crop::Anchor::topRight ||
           anchor == Crop::Anchor::bottomRight || anchor == Crop::Anchor::bottomLeft;
}


const char* handleTextId(Crop::Anchor anchor) {
    switch (anchor) {
    case Crop::Anchor::topLeft: return "a11y_crop_top_left";
    case Crop::Anchor::topRight: return "a11y_crop_top_right";
    case Crop::Anchor::bottomRight: return "a11y_crop_bottom_right";
    case Crop::Anchor::bottomLeft: return "a11y_crop_bottom_left";
    case Crop::Anchor::top: return "a11y_crop_top";
    case Crop::Anchor::right: return "a11y_crop_right";
    case Crop::Anchor::bottom: return "a11y_crop_bottom";
    case Crop::Anchor::left: return "a11y_crop_left";
    default: return "a11y_crop_inside";
    }
}

}  // namespace

CropOverlay::CropOverlay(QWidget* preview) : QWidget(preview) {
    setObjectName(QStringLiteral("crop"));
    setAccessibleName(qtTrId("a11y_crop"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

edit::ViewSize CropOverlay::viewSize() const {
    QSizeF view = mRotation.viewSize(QSizeF(size()));
    return {view.width(), view.height()};
}

edit::ViewPoint CropOverlay::toView(QPointF widgetPoint) const {
    QPointF view = mRotation.toView(widgetPoint, QSizeF(size()));
    return {view.x(), view.y()};
}

// Repaints without a new layout: mLimits is computed only in startCrop and restoreCrop, so a turn
// that changes viewSize needs one of them afterwards.
void CropOverlay::setContentRotation(double degrees) {
    mRotation.degrees = degrees;
    update();
}

void CropOverlay::layoutOnParent() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
}

bool CropOverlay::event(QEvent* event) {
    // The new parent may have another size, and the overlay has to cover it entirely.
    if (event->type() == QEvent::ParentChange) layoutOnParent();
    return QWidget::event(event);
}

void CropOverlay::startCrop(double imageAspect, ZrSize imagePixels) {
    mImageAspect = imageAspect > 0 ? imageAspect : 1;
    mImagePixels = imagePixels;
    mCropping = true;
    mPhotoGrid = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setFocusPolicy(Qt::StrongFocus);
    mMode = Crop::Mode::free;
    mGrab = {};
    mSaved.reset();
    layoutOnParent();
    mLimits = Crop::limitsRect(viewSize(), mImageAspect);
    mRect = Crop::presetRect(mMode, mLimits, mImageAspect);
    mHandle = 0;
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    describeHandle();
    update();
}

void CropOverlay::endCrop() {
    mCropping = false;
    mGrab = {};
    mSaved.reset();
    hide();
}

void CropOverlay::showPhotoGrid(bool shown, double imageAspect) {
    if (mCropping) return;
    mPhotoGrid = shown;
    mImageAspect = imageAspect > 0 ? imageAspect : 1;
    // Only a picture: the preview underneath keeps every touch and key.
    setAttribute(Qt::WA_TransparentForMouseEvents, shown);
    setFocusPolicy(shown ? Qt::NoFocus : Qt::StrongFocus);
    layoutOnParent();
    setVisible(shown);
    if (shown) raise();
    update();
}

QString CropOverlay::outputSizeText() const {
    if (mImagePixels.width <= 0 || mImagePixels.height <= 0) return {};
    Crop::PixelSize pixels = Crop::outputPixels(cropArgs(), mImagePixels.width, mImagePixels.height);
    return qtTrId("crop_output_size").arg(pixels.width).arg(pixels.height);
}

void CropOverlay::setCropMode(Crop::Mode mode) {
    mMode = mode;
    mRect = Crop::presetRectAround(mode, mRect, mLimits, mImageAspect);
    // A drag still held would go on from the old rectangle and undo the preset.
    mGrab = {};
    describeHandle();
    update();
    emit cropChanged();
}

void CropOverlay::saveCrop() {
    if (mCropping) mSaved = cropArgs();
}

void CropOverlay::restoreCrop() {
    if (!mCropping) return;
    // Without a saved crop the current one is used; it has to be read here, while mRect and
    // mLimits still belong together.
    edit::CropFractions fractions = mSaved.value_or(cropArgs());
    mSaved.reset();
    layoutOnParent();
    mLimits = Crop::limitsRect(viewSize(), mImageAspect);
    mRect = Crop::restoredRect(fractions, mLimits);
    update();
}

void CropOverlay::paintGrid(QPainter& painter, const QRectF& area, int divisions) const {
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, kGridAlpha), 1));
    for (int i = 1; i < divisions; ++i) {
        double x = area.left() + area.width() * i / divisions;
        double y = area.top() + area.height() * i / divisions;
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
}

void CropOverlay::paintOutputSize(QPainter& painter, const QRectF& crop) const {
    QString text = outputSizeText();
    if (text.isEmpty()) return;
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    QRectF box = painter.fontMetrics().boundingRect(text).adjusted(-6, -3, 6, 3);
    box.moveCenter(QPointF(crop.center().x(), crop.bottom() - box.height() / 2 - 2 * Crop::handleRadius));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.6));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Color::white.qcolor());
    painter.drawText(box, Qt::AlignCenter, text);
}

void CropOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(mRotation.toWidget(QSizeF(size())));
    if (mPhotoGrid) {
        edit::ViewSize view = viewSize();
        edit::ViewSize photo = edit::fittedImageSize(view, mImageAspect);
        QRectF area((view.width - photo.width) / 2, (view.height - photo.height) / 2, photo.width, photo.height);
        // Finer than thirds: straight lines of the photo are judged against the nearest one.
        paintGrid(painter, area, kStraightenDivisions);
        return;
    }
    QRectF crop = toQRect(mRect);
    QPainterPath mask;
    mask.setFillRule(Qt::OddEvenFill);
    mask.addRect(QRectF(QPointF(0, 0), mRotation.viewSize(QSizeF(size()))));
    mask.addRect(crop);
    painter.fillPath(mask, QColor::fromRgbF(0, 0, 0, Crop::maskAlpha));
    painter.setPen(QPen(Color::white.qcolor(), Crop::lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(crop);
    if (isDragging()) paintGrid(painter, crop, 3);
    paintOutputSize(painter, crop);
    for (int i = 0; i < kHandleCount; ++i) {
        if (kHandles[i] == Crop::Anchor::center) continue;
        edit::ViewPoint p = Crop::anchorPoint(kHandles[i], mRect);
        bool focused = hasFocus() && i == mHandle;
        painter.setBrush(focused ? Color::accent.qcolor() : Color::white.qcolor());
        painter.setPen(Qt::NoPen);
        double radius = isCorner(kHandles[i]) ? Crop::handleRadius : Crop::edgeMarkRadius;
        painter.drawEllipse(QPointF(p.x, p.y), radius, radius);
    }
    if (hasFocus() && kHandles[mHandle] == Crop::Anchor::center) {
        painter.setPen(QPen(Color::accent.qcolor(), Crop::lineWidth, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(crop.adjusted(4, 4, -4, -4));
    }
}

void CropOverlay::mousePressEvent(QMouseEvent* event) {
    edit::ViewPoint p = toView(event->position());
    Crop::Anchor anchor = Crop::anchorAt(p, mRect);
    if (anchor == Crop::Anchor::none) return;
    // Keeps the point and rectangle of the press, from which a drag of the inside is measured.
    mGrab = {0, p, mRect, anchor};
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (mGrab.anchor == Crop::Anchor::none) return;
    mRect = Crop::moveCropTouch(mGrab, mRect, fixedAspect(), toView(event->position()), mLimits);
    describeHandle();
    update();
    emit cropChanged();
}

void CropOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (mGrab.anchor != Crop::Anchor::none) mouseMoveEvent(event);
    mGrab = {};
    update();
}

void CropOverlay::keyPressEvent(QKeyEvent* event) {
    double step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    double dx = 0;
    double dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    default: QWidget::keyPressEvent(event); return;
    }
    mRect = Crop::nudge(kHandles[mHandle], mRect, fixedAspect(), dx, dy, mLimits);
    describeHandle();
    update();
    emit cropChanged();
}

void CropOverlay::focusInEvent(QFocusEvent* event) {
    // Tab enters at the first corner and Shift+Tab at the inside, the last handle. For other
    // reasons, such as a click, mHandle stays as it was.
    if (event->reason() == Qt::TabFocusReason) mHandle = 0;
    if (event->reason() == Qt::BacktabFocusReason) mHandle = kHandleCount - 1;
    describeHandle();
    update();
    QWidget::focusInEvent(event);
}

bool CropOverlay::focusNextPrevChild(bool next) {
    int following = mHandle + (next ? 1 : -1);
    // Past either end the base class moves the focus to another widget. In between, returning true
    // keeps the focus here: from handle 8, Tab gives 9 and leaves.
    if (following < 0 || following >= kHandleCount) return QWidget::focusNextPrevChild(next);
    mHandle = following;
    describeHandle();
    update();
    return true;
}

// The focused handle, then the size the crop gives, so that a screen reader hears both.
void CropOverlay::describeHandle() {
    QString handle = qtTrId(handleTextId(kHandles[mHandle]));
    QString size = outputSizeText();
    QString description = size.isEmpty() ? handle : qtTrId("a11y_crop_handle_size").arg(handle, size);
    if (description != accessibleDescription()) setAccessibleDescription(description);
}
