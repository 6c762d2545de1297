#pragma once

// Paints one grid cell: the thumbnail filling the cell's square (cropped, not stretched), inset
// 2 points from each edge; the placeholder picture for a photo whose thumbnail failed; the
// focus frame on the current cell.

#include <QStyledItemDelegate>

class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kInset = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
