/*
 * Draws a cell from the model's decoration role, falling back to a plain fill, and takes the
 * cell's size from the view's icon size.
 */
#include "app/library/GridCellDelegate.h"

#include <QPainter>

#include "app/base/Assets.h"
#include "app/base/Color.h"
#include "app/library/PhotoGridModel.h"

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QRect area = option.rect.adjusted(kInset, kInset, -kInset, -kInset);
    QImage image = index.data(Qt::DecorationRole).value<QImage>();
    painter->save();
    // The aspect-filled picture is larger than the square on one axis, so without the clip it
    // would spill into neighbouring cells.
    painter->setClipRect(area);
    if (!image.isNull()) {
        // Aspect fill: the shorter side fills the square, the longer one is cut.
        QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatioByExpanding);
        // A 200x100 image in a 96-point square scales to 192x96, so 48 points are cut from the
        // left and from the right.
        QRectF target(area.center().x() - scaled.width() / 2 + 0.5, area.center().y() - scaled.height() / 2 + 0.5,
                      scaled.width(), scaled.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
    } else {
        painter->fillRect(area, Color::iconCell.qcolor());
        if (index.data(PhotoGridModel::FailedRole).toBool()) {
            int side = std::min(area.width(), area.height()) / 2;
            QPixmap placeholder = assetPixmap("placeholder", side, painter->device()->devicePixelRatioF());
            painter->drawPixmap(area.center() - QPoint(side / 2, side / 2), placeholder);
        }
    }
    // This also drops the clip, which would otherwise hide the frame drawn in the inset.
    painter->restore();
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        painter->setPen(QPen(Color::accent.qcolor(), kInset));
        // The pen is centred on its path, so moving in by 1 keeps its width of 2 inside the cell.
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    }
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return option.decorationSize;
}
