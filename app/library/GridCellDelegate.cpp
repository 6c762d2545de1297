#include "app/library/GridCellDelegate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>

#include "app/base/Assets.h"
#include "app/base/Color.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/RatingSidecar.h"

namespace {

constexpr int kBadgeMin = 14;
constexpr int kBadgeMax = 24;
constexpr int kStarMin = 8;
constexpr int kStarMax = 16;
constexpr double kHeaderLines = 2.0;

// A five-pointed star in the square, pointing up.
QPainterPath starPath(const QRectF& square) {
    QPainterPath path;
    QPointF centre = square.center();
    double outer = square.width() / 2;
    double inner = outer * 0.4;
    for (int point = 0; point < 10; ++point) {
        double radius = point % 2 == 0 ? outer : inner;
        double angle = -std::numbers::pi / 2 + point * std::numbers::pi / 5;
        QPointF at = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (point == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

QRect GridCellDelegate::badgeRect(const QRect& imageArea) {
    int side = std::clamp(imageArea.width() / 6, kBadgeMin, kBadgeMax);
    return QRect(imageArea.right() - side - kInset, imageArea.top() + kInset, side, side);
}

QRect GridCellDelegate::ratingRect(const QRect& imageArea) {
    int side = std::clamp(imageArea.width() / (kMaxRating + 3), kStarMin, kStarMax);
    return QRect(imageArea.left() + kInset, imageArea.bottom() - side - kInset, side * kMaxRating, side);
}

int GridCellDelegate::headerHeight() const {
    return int(QFontMetrics(QFont()).height() * kHeaderLines);
}

void GridCellDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    painter->save();
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(Color::white.qcolor());
    painter->drawText(option.rect.adjusted(4 * kInset, 0, -4 * kInset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// Filled stars for the rating on a dark strip; a rejected photo gets a red cross instead.
void GridCellDelegate::paintRating(QPainter* painter, const QRect& area, int rating) const {
    if (rating == kUnrated) return;
    QRect strip = ratingRect(area);
    int side = strip.height();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (rating == kRejected) {
        QRectF mark(strip.left(), strip.top(), side, side);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 160));
        painter->drawEllipse(mark);
        painter->setPen(QPen(QColor(230, 60, 60), std::max(1.5, side / 6.0), Qt::SolidLine, Qt::RoundCap));
        QRectF cross = mark.adjusted(side * 0.28, side * 0.28, -side * 0.28, -side * 0.28);
        painter->drawLine(cross.topLeft(), cross.bottomRight());
        painter->drawLine(cross.topRight(), cross.bottomLeft());
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 160));
        painter->drawRoundedRect(QRectF(strip.left(), strip.top(), side * rating, side), side / 4.0, side / 4.0);
        painter->setBrush(QColor(255, 210, 60));
        for (int star = 0; star < rating; ++star)
            painter->drawPath(
                starPath(QRectF(strip.left() + star * side, strip.top(), side, side).adjusted(1, 1, -1, -1)));
    }
    painter->restore();
}

// "RAW+JPEG" in small white letters on a dark plate at the image's lower left: a raw file shown
// with its camera JPEG.
void GridCellDelegate::paintRawJpegMark(QPainter* painter, const QRect& area) const {
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(std::clamp(area.width() / 11, 8, 13));
    font.setBold(true);
    painter->setFont(font);
    const QString text = QStringLiteral("RAW+JPEG");
    const QFontMetrics metrics(font);
    const int pad = std::max(2, metrics.height() / 5);
    QRect plate(0, 0, metrics.horizontalAdvance(text) + 2 * pad, metrics.height() + pad);
    plate.moveBottomLeft(area.bottomLeft() + QPoint(kInset, -kInset));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 180));
    painter->drawRoundedRect(plate, pad, pad);
    painter->setPen(Color::white.qcolor());
    painter->drawText(plate, Qt::AlignCenter, text);
    painter->restore();
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(PhotoGridModel::HeaderRole).toBool()) {
        paintHeader(painter, option, index);
        return;
    }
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
    paintRating(painter, area, index.data(PhotoGridModel::RatingRole).toInt());
    if (index.data(PhotoGridModel::RawJpegRole).toBool()) paintRawJpegMark(painter, area);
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

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // One short of the grid's width: a photo beside it on the same line would not fit.
    if (index.data(PhotoGridModel::HeaderRole).toBool()) return QSize(std::max(1, mHeaderWidth - 1), headerHeight());
    return option.decorationSize + QSize(0, mNameHeight);
}
