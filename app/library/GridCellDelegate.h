#pragma once

// Paints one grid cell: the thumbnail filling the cell's square (cropped, not stretched), inset
// 2 points from each edge; the placeholder picture for a photo whose thumbnail failed; a small
// badge in the corner of a photo that is a saved edit; the rating's stars along the bottom of the
// image, or a crossed mark for a rejected photo; the file name under the square when names are
// shown; the focus frame on the current and selected cells. A day's header row is its date, as
// wide as the grid (headerWidth), so that it stands on a line of its own.

#include <QStyledItemDelegate>

class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kInset = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The height of the name line under each square; 0 shows no names.
    void setNameHeight(int height) { mNameHeight = height; }
    int nameHeight() const { return mNameHeight; }
    void setHeaderWidth(int width) { mHeaderWidth = width; }
    int headerHeight() const;
    // The badge's square inside a cell's image area.
    static QRect badgeRect(const QRect& imageArea);
    // The strip along the bottom of a cell's image area that the rating is drawn in.
    static QRect ratingRect(const QRect& imageArea);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintRawJpegMark(QPainter* painter, const QRect& area) const;
    void paintRating(QPainter* painter, const QRect& area, int rating) const;

    int mNameHeight = 0;
    int mHeaderWidth = 0;
};
