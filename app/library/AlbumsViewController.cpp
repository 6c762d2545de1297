/*
 * Shows the albums as a list and reports the pick by signal. present() takes a fresh list from the
 * library and fills the model with one item per album, in the same order, so a row number is also
 * an index into mAlbums. The delegate paints each row from the item's title and count. Clicks and
 * activations both end in select(), which turns the row back into an album id; the bottom bar and
 * goBack() emit closed() instead.
 */
#include "app/library/AlbumsViewController.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/base/Color.h"
#include "app/base/Dim.h"
#include "app/base/MainBottomBar.h"
#include "app/base/OpenableListView.h"

namespace {

constexpr int kFontPoints = 24;
constexpr int kRowMargin = 20;
// The count has a role of its own, so the delegate can draw it apart from the title.
constexpr int kCountRole = Qt::UserRole + 1;
const QColor kSeparator(85, 85, 85);

// A row: the title at the left, the count at the right, a separator line at the bottom.
class AlbumRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        // The keyboard's current row is filled like a selected one.
        if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
            painter->fillRect(option.rect, kSeparator);
        QRect stack = option.rect.adjusted(kRowMargin, 0, -kRowMargin, 0);
        QFont font = option.font;
        font.setPointSize(kFontPoints);
        painter->setFont(font);
        painter->setPen(Color::white.qcolor());
        painter->drawText(stack, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        painter->drawText(stack, Qt::AlignRight | Qt::AlignVCenter, QString::number(index.data(kCountRole).toInt()));
        // Drawn last, one pixel high on the row's bottom edge. It has the highlight's colour, so
        // it merges into the fill of a highlighted row.
        painter->fillRect(QRect(stack.left(), option.rect.bottom(), stack.width(), 1), kSeparator);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), Dim::rowHeight};
    }
};

}  // namespace

AlbumsViewController::AlbumsViewController(PhotoLibrary& library, QWidget* parent)
    : BaseViewController(parent), mLibrary(library) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Color::black.qcolor());
    palette.setColor(QPalette::Base, Color::black.qcolor());
    setPalette(palette);
    mTable = new OpenableListView(this);
    mRows = new QStandardItemModel(this);
    mTable->setModel(mRows);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->setAccessibleName(qtTrId("a11y_album_list"));
    mTable->setItemDelegate(new AlbumRowDelegate(mTable));
    mTable->setFrameShape(QFrame::NoFrame);
    mTable->setPalette(palette);
    // Holds because sizeHint() gives each row the same height; the view can then measure one row
    // instead of all.
    mTable->setUniformItemSizes(true);
    mBottomBar = new MainBottomBar("down", this);
    mBottomBar->setAutoFillBackground(true);
    mBottomBar->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    // The top margin leaves a strip one bar high free above the list.
    layout->setContentsMargins(0, Dim::barHeight, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mTable, 1);
    layout->addWidget(mBottomBar);
    setupBusyOverlay(Dim::barHeight, Dim::barHeight);
    connect(mBottomBar, &MainBottomBar::tapped, this, &AlbumsViewController::closed);
    connect(mTable, &QListView::clicked, this, [this](const QModelIndex& index) { select(index.row()); });
    connect(mTable, &QListView::activated, this, [this](const QModelIndex& index) { select(index.row()); });
}

// An empty currentAlbum means all photos. The list is not refreshed between calls, so call this
// each time before showing the chooser.
void AlbumsViewController::present(const QString& currentAlbum) {
    mBottomBar->setTitle(currentAlbum.isEmpty() ? qtTrId("title_all_photos") : currentAlbum);
    // Replaced together with the rows below; changing one without the other would make select()
    // report the wrong album.
    mAlbums = mLibrary.albums();
    mRows->clear();
    for (const Album& album : mAlbums) {
        QString title = album.title.isEmpty() ? qtTrId("title_all_photos") : album.title;
        auto* item = new QStandardItem(title);
        item->setEditable(false);
        // Title and count are painted by the delegate, so screen readers get them through these
        // roles.
        item->setData(title, Qt::AccessibleTextRole);
        item->setData(QString::number(album.count), Qt::AccessibleDescriptionRole);
        item->setData(album.count, kCountRole);
        mRows->appendRow(item);
    }
    // Makes the grid's collection the current row; when no id matches, no row is set here.
    for (size_t i = 0; i < mAlbums.size(); ++i)
        if (mAlbums[i].id == currentAlbum) mTable->setCurrentIndex(mRows->index(int(i), 0));
    mTable->setFocus();
}

void AlbumsViewController::select(int row) {
    // An invalid index has row -1, which is ignored, as is a row past the end.
    if (row < 0 || size_t(row) >= mAlbums.size()) return;
    emit albumChosen(mAlbums[size_t(row)].id);
}

void AlbumsViewController::goBack() {
    emit closed();
}
