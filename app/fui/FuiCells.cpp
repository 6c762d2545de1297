#include "app/fui/FuiCells.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/base/Color.h"
#include "app/fui/FuiDim.h"

namespace {

// A cell as assistive technology sees it: a button that can be pressed, checked while it is the
// selected entry (the open tool, the chosen option, the open look).
class FuiCellAccessible : public QAccessibleWidget {
public:
    explicit FuiCellAccessible(FuiCellBase* cell) : QAccessibleWidget(cell, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The button itself is not made checkable; the checked state reported here comes from the
        // menu's selection.
        state.checkable = true;
        state.checked = cell()->isSelected();
        state.pressed = cell()->isDown();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // click() takes the same path as a mouse press, so clicked is emitted as usual and a
        // disabled cell ignores it.
        if (action == pressAction()) cell()->click();
    }

private:
    // The cast holds because the constructor accepts nothing but a FuiCellBase.
    FuiCellBase* cell() const { return static_cast<FuiCellBase*>(widget()); }
};

QAccessibleInterface* cellAccessible(const QString&, QObject* object) {
    if (auto* cell = qobject_cast<FuiCellBase*>(object)) return new FuiCellAccessible(cell);
    // Null lets Qt try its other factories for objects that are not cells.
    return nullptr;
}

// Registers the factory once during static initialisation; the value exists only to give the call
// a place to run.
const bool gCellAccessibleInstalled = [] {
    QAccessible::installFactory(cellAccessible);
    return true;
}();

constexpr int kRotationMilliseconds = 200;
constexpr int kLabelHeight = 16;

// The icon drawn as a template: its shape in one colour.
QPixmap tintedPixmap(const QPixmap& source, const QColor& color) {
    QPixmap tinted = source;
    QPainter painter(&tinted);
    // SourceIn keeps the icon's alpha and replaces its colour, so a half-transparent edge pixel
    // stays half transparent. Painting detaches the copy and leaves source unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    return tinted;
}

constexpr int kFocusRingWidth = 2;

}  // namespace

void fuiPaintFocusRing(QPainter& painter, const QRect& area, bool onWhite) {
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(QRectF(area));
    ring.addRect(QRectF(area.adjusted(kFocusRingWidth, kFocusRingWidth, -kFocusRingWidth, -kFocusRingWidth)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(ring, onWhite ? Color::black.qcolor() : Color::white.qcolor());
    painter.restore();
}

FuiCellBase::FuiCellBase(QWidget* parent) : QAbstractButton(parent) {
    (void)gCellAccessibleInstalled;
    setFocusPolicy(Qt::StrongFocus);
    mRotationAnimation.setDuration(kRotationMilliseconds);
    // Every step is stored in mRotation, so an animation stopped halfway leaves the angle it had
    // reached.
    connect(&mRotationAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        mRotation = value.toDouble();
        update();
    });
}

void FuiCellBase::setSelected(bool selected) {
    // Setting the same value again must not announce a change to assistive technology.
    if (selected == mSelected) return;
    mSelected = selected;
    update();
    QAccessible::State changed;
    // This flags which state changed, not its new value, so it is true on deselection as well; the
    // value is read through state().
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void FuiCellBase::setIconImage(const QIcon& icon) {
    mIcon = icon;
    // Icon and picture exclude each other. paintEvent() prefers the picture, so an old one left
    // here would hide the new icon.
    mPicture = QImage();
    update();
}

void FuiCellBase::setPicture(const QImage& picture) {
    mPicture = picture;
    mIcon = QIcon();
    update();
}

void FuiCellBase::prepareForReuse() {
    mIcon = QIcon();
    mPicture = QImage();
    // With no id, a thumbnail that arrives late for the previous entry no longer matches this
    // cell.
    representedId = -1;
    setDown(false);
    update();
}

void FuiCellBase::setContentRotation(double degrees, bool animated) {
    mRotationAnimation.stop();
    // A second turn during an animation starts from the angle on screen: from 0 towards 90,
    // interrupted at 45, the next one begins at 45.
    if (!animated || degrees == mRotation) {
        mRotation = degrees;
        update();
        return;
    }
    mRotationAnimation.setStartValue(mRotation);
    mRotationAnimation.setEndValue(degrees);
    mRotationAnimation.start();
}

void FuiCellBase::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: click(); break;
    case Qt::Key_Left: emit stepRequested(-1); break;
    case Qt::Key_Right: emit stepRequested(1); break;
    // Other keys, Space among them, keep the button's normal handling.
    default: QAbstractButton::keyPressEvent(event); return;
    }
}

void FuiCellBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    bool selected = mSelected || isDown();
    if (selected) painter.fillRect(rect(), selectedBackground());
    painter.translate(rect().center() + QPointF(0.5, 0.5));
    painter.rotate(mRotation);
    painter.translate(-(rect().center() + QPointF(0.5, 0.5)));
    QRect target = imageRect();
    if (!mPicture.isNull()) {
        painter.drawImage(target, mPicture);
    } else if (!mIcon.isNull()) {
        // Icons are drawn at the screen's pixel ratio from their scalable source.
        QPixmap pixmap = mIcon.pixmap(target.size(), devicePixelRatioF());
        if (tinted && selected) pixmap = tintedPixmap(pixmap, Color::accent.qcolor());
        painter.drawPixmap(target, pixmap);
    }
    paintExtras(painter);
    if (hasFocus()) {
        painter.resetTransform();
        fuiPaintFocusRing(painter, rect(), ringOnWhite());
    }
}

QColor FuiCell::selectedBackground() const { return Color::black.qcolor(); }

QColor FuiIconCell::selectedBackground() const { return Color::iconCell.qcolor(); }

// The picture covers everything but the border, so this fill shows as a frame.
QColor FuiThumbCell::selectedBackground() const { return Color::white.qcolor(); }

QRect FuiThumbCell::imageRect() const {
    return rect().adjusted(FuiDim::thumbFrame, FuiDim::thumbFrame, -FuiDim::thumbFrame, -FuiDim::thumbFrame);
}

void FuiThumbCell::paintExtras(QPainter& painter) {
    QRect inner = imageRect();
    // QRect::bottom() is the last row inside, hence the + 1. In an 80-pixel cell with a 4-pixel
    // frame the picture ends at row 75, and the strip covers rows 60 to 75.
    QRect strip(inner.left(), inner.bottom() + 1 - kLabelHeight, inner.width(), kLabelHeight);
    painter.fillRect(strip, Color::thumbLabel.qcolor());
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Color::white.qcolor());
    painter.drawText(strip, Qt::AlignCenter, label);
}
