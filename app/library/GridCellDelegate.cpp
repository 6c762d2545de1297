#include "app/library/GridCellDelegate.h"

#include <algorithm>

#include <QPainter>

#include "app/base/Assets.h"
#include "app/base/Color.h"
#include "app/library/PhotoGridModel.h"

namespace {

constexpr int kBadgeMin = 14;
constexpr int kBadgeMax = 24;

}  // namespace

QRect GridCellDelegate::badgeRect(const QRect& imageArea) {
    int side = std::clamp(imageArea.width() / 6, kBadgeMin, kBadgeMax);
    return QRect(imageArea.right() - side - kInset, imageArea.top() + kInset, side, side);
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QRect cell = option.rect.adjusted(0, 0, 0, -mNameHeight);
    QRect area = cell.adjusted(kInset, kInset, -kInset, -kInset);
    QImage image = index.data(Qt::DecorationRole).value<QImage>();
    painter->save();
    painter->setClipRect(area);
    if (!image.isNull()) {
        // Aspect fill: the shorter side fills the square, the longer one is cut.
        QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatioByExpanding);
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
    if (index.data(PhotoGridModel::EditedRole).toBool()) {
        // A mark that reads at any size: an accent disc with a white ring.
        QRect badge = badgeRect(area);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Color::white.qcolor(), 1.5));
        painter->setBrush(Color::accent.qcolor());
        painter->drawEllipse(QRectF(badge).adjusted(0.75, 0.75, -0.75, -0.75));
        // A pencil's stroke across the disc.
        QRectF stroke = QRectF(badge).adjusted(badge.width() * 0.3, badge.height() * 0.3, -badge.width() * 0.3,
                                               -badge.height() * 0.3);
        painter->setPen(QPen(Color::white.qcolor(), std::max(1.5, badge.width() / 8.0), Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(stroke.bottomLeft(), stroke.topRight());
    }
    painter->restore();
    if (mNameHeight > 0) {
        QRect line(option.rect.left() + kInset, cell.bottom() + 1, option.rect.width() - 2 * kInset, mNameHeight);
        QString name = index.data(Qt::DisplayRole).toString();
        painter->save();
        painter->setPen(Color::white.qcolor());
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(name, Qt::ElideMiddle, line.width()));
        painter->restore();
    }
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        painter->setPen(QPen(Color::accent.qcolor(), kInset));
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    }
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return option.decorationSize + QSize(0, mNameHeight);
}
