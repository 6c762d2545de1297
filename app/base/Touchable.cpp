/*
 * Paints two kinds of button by hand and adds Enter and Return to the keys that press them. Both
 * rely on QAbstractButton for the down state and choose their colour from it on each paint. The
 * picture button also keeps a current angle, which an animation updates frame by frame and
 * painting reads.
 */
#include "app/base/Touchable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/base/Assets.h"

namespace {

constexpr int kRotationMilliseconds = 200;

bool isPressKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

TouchableLabel::TouchableLabel(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize TouchableLabel::sizeHint() const {
    QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return {text.width() + 4, text.height() + 4};
}

void TouchableLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colours are plain public fields, so changing one shows only at the next repaint.
    painter.setPen(isDown() ? touchedTextColor : normalTextColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(QColor(119, 119, 119), 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel past its rectangle at the right and bottom, so the
        // rectangle is shrunk to keep those edges inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TouchableLabel::keyPressEvent(QKeyEvent* event) {
    // click() emits at once; other keys, Space included, keep the base class's handling.
    if (isPressKey(event))
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

TouchableImageView::TouchableImageView(const QString& asset, int side, QWidget* parent)
    : QAbstractButton(parent), mAsset(asset), mSide(side) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    mRotationAnimation.setDuration(kRotationMilliseconds);
    connect(&mRotationAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        mRotation = value.toDouble();
        update();
    });
}

void TouchableImageView::setContentRotation(double degrees) {
    // Stopping first freezes mRotation at the angle now shown, so a new turn continues from there
    // without a jump. Angles are not wrapped: going from 270 to 0 sweeps back through 270 degrees.
    mRotationAnimation.stop();
    if (degrees == mRotation) return;
    mRotationAnimation.setStartValue(mRotation);
    mRotationAnimation.setEndValue(degrees);
    mRotationAnimation.start();
}

QSize TouchableImageView::sizeHint() const {
    return {mSide, mSide};
}

void TouchableImageView::setAsset(const QString& asset) {
    mAsset = asset;
    update();
}

void TouchableImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, isDown() ? touchedBackgroundColor : normalBackgroundColor);
    // The picture fills two thirds of the smallest side, leaving a margin of background: 44 in a
    // 60 by 44 widget gives 29.
    int side = std::min(mSide, std::min(width(), height())) * 2 / 3;
    QPixmap picture = assetPixmap(mAsset, side, devicePixelRatioF());
    // The rotation is confined to the picture; after restore() the focus outline follows the
    // unturned background.
    painter.save();
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(mRotation);
    painter.drawPixmap(QPointF(-side / 2.0, -side / 2.0), picture);
    painter.restore();
    if (hasFocus()) {
        painter.setPen(QPen(QColor(119, 119, 119), 2));
        painter.drawPath(shape);
    }
}

void TouchableImageView::keyPressEvent(QKeyEvent* event) {
    if (isPressKey(event))
        click();
    else
        QAbstractButton::keyPressEvent(event);
}
