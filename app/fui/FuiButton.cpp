#include "app/fui/FuiButton.h"

#include <QPainter>

#include "app/base/Color.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiDim.h"
#include "app/fui/FuiImage.h"

namespace {

// The icons' natural size.
constexpr int kIconSize = 24;

}  // namespace

FuiButton::FuiButton(const QString& asset, const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setIcon(fuiIcon(asset));
    setAccessibleName(text);
    setToolTip(text);
    setFocusPolicy(Qt::StrongFocus);
}

void FuiButton::setRotation(double degrees) {
    mRotation = degrees;
    update();
}

QSize FuiButton::sizeHint() const { return {FuiDim::buttonWidth, FuiDim::barHeight}; }

void FuiButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), isDown() ? Color::touched.qcolor() : Color::black.qcolor());
    QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(mRotation);
    QRectF target(-kIconSize / 2.0, -kIconSize / 2.0, kIconSize, kIconSize);
    painter.drawPixmap(target.toRect(), icon().pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    if (hasFocus()) {
        painter.resetTransform();
        fuiPaintFocusRing(painter, rect());
    }
}
