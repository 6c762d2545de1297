#pragma once

// Paints one grid cell: the thumbnail filling the cell's square (cropped, not stretched), inset
// 2 points from each edge; the placeholder picture for a photo whose thumbnail failed; a small
// badge in the corner of a photo that is a saved edit; the file name under the square when names
// are shown; the focus frame on the current cell.

#include <QStyledItemDelegate>

class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kInset = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The height of the name line under each square; 0 shows no names.
    void setNameHeight(int height) { mNameHeight = height; }
    int nameHeight() const { return mNameHeight; }
    // The badge's square inside a cell's image area.
    static QRect badgeRect(const QRect& imageArea);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int mNameHeight = 0;
};
