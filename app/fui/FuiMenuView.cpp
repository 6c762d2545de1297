#include "app/fui/FuiMenuView.h"

#include <algorithm>
#include <cmath>

#include <QScrollBar>
#include <QWheelEvent>

#include "app/fui/FuiCells.h"
#include "app/base/Color.h"

FuiMenuView::FuiMenuView(FuiMenuSource* source, int cellSize, bool prefetching, QWidget* parent)
    : QAbstractScrollArea(parent), mSource(source), mCellSize(cellSize), mPrefetching(prefetching) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setBackground(Color::background.qcolor());
}

void FuiMenuView::setBackground(const QColor& colour) {
    // A scroll area's viewport fills with the Base role, not Window: both are set, so the gaps
    // between cells show the colour whatever role the style picks.
    for (QWidget* part : {static_cast<QWidget*>(this), viewport()}) {
        QPalette colours = part->palette();
        colours.setColor(QPalette::Window, colour);
        colours.setColor(QPalette::Base, colour);
        part->setPalette(colours);
        part->setAutoFillBackground(true);
    }
}

void FuiMenuView::invalidateLayout() { layoutCells(); }

void FuiMenuView::setSelectedPosition(int position) {
    mSelected = position;
    // A selected position out of view is marked later, when layoutCells gives it a cell. -1
    // matches no visible cell.
    for (FuiCellBase* cell : mVisible) cell->setSelected(cell->position == mSelected);
}

FuiCellBase* FuiMenuView::cellAt(int position) const {
    for (FuiCellBase* cell : mVisible)
        if (cell->position == position) return cell;
    return nullptr;
}

std::vector<FuiCellBase*> FuiMenuView::visibleCells() const { return mVisible; }

void FuiMenuView::scrollTo(int offset) { horizontalScrollBar()->setValue(offset); }

void FuiMenuView::focusPosition(int position) {
    // Ignoring positions outside the row makes a step past either end do nothing.
    if (position < 0 || position >= mSource->menuCellCount()) return;
    int left = cellLeft(position);
    int width = viewport()->width();
    // Scrolls only as far as needed: a cell of 100 starting at 500 in a view 400 wide moves the
    // offset from 0 to 200.
    if (left < scrollOffset())
        scrollTo(left);
    else if (left + mCellSize > scrollOffset() + width)
        scrollTo(left + mCellSize - width);
    // The scroll bar triggers a layout only when its value changes, so this makes sure the cell
    // exists before it is looked up.
    layoutCells();
    if (FuiCellBase* cell = cellAt(position)) cell->setFocus(Qt::TabFocusReason);
}

int FuiMenuView::scrollOffset() const { return horizontalScrollBar()->value(); }

int FuiMenuView::cellLeft(int position) const {
    // Rounding the sum instead of the pitch keeps errors from adding up: inset 10, size 80 and
    // spacing 7.5 put position 3 at 272.5, so 273.
    return static_cast<int>(std::lround(mFit.inset + position * (mCellSize + mFit.spacing)));
}

void FuiMenuView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutCells();
}

void FuiMenuView::scrollContentsBy(int, int) { layoutCells(); }

void FuiMenuView::wheelEvent(QWheelEvent* event) {
    QPoint pixels = event->pixelDelta();
    QPoint angle = event->angleDelta();
    // Exact pixel deltas win when the device sends them. Otherwise 120 units move one cell, so 60
    // units with cells of 80 move 40 pixels. The horizontal axis goes first.
    int delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                 : (angle.x() != 0 ? angle.x() : angle.y()) * mCellSize / 120;
    scrollTo(scrollOffset() - delta);
    event->accept();
}

bool FuiMenuView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void FuiMenuView::layoutCells() {
    // setRange can clamp the offset, which calls scrollContentsBy and so this method again; the
    // flag stops that inner pass.
    if (mLayingOut) return;
    mLayingOut = true;
    int width = viewport()->width();
    int count = mSource->menuCellCount();
    mFit = mSource->menuFit(width);
    // Five cells of 80 with spacing 10 and insets of 20 take 40 + 400 + 40 = 480, so a view of 300
    // scrolls from 0 to 180.
    double contentWidth = 2 * mFit.inset + count * mCellSize + std::max(0, count - 1) * mFit.spacing;
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(contentWidth)) - width));
    horizontalScrollBar()->setPageStep(width);
    // Read after setRange, which may have pulled it back into the new range.
    int offset = scrollOffset();

    double pitch = mCellSize + mFit.spacing;
    // With pitch 90, inset 20, cells of 80, offset 100 and width 300, first is 1, as cell 0 ends
    // exactly at 100, and last is floor(380 / 90) = 4.
    int first = std::max(0, static_cast<int>(std::floor((offset - mFit.inset - mCellSize) / pitch)) + 1);
    int last = std::min(count - 1, static_cast<int>(std::floor((offset + width - mFit.inset) / pitch)));
    // A view without width gets an empty range, which sends every cell to the pool.
    if (width <= 0) last = first - 1;

    // Cells that left the visible range go back to the pool.
    std::vector<FuiCellBase*> kept;
    for (FuiCellBase* cell : mVisible) {
        if (cell->position >= first && cell->position <= last) {
            kept.push_back(cell);
        } else {
            cell->hide();
            cell->prepareForReuse();
            // Marks the cell as pooled; the click handler ignores negative positions.
            cell->position = -1;
            mReusable.push_back(cell);
        }
    }
    mVisible = kept;
    for (int position = first; position <= last; ++position) {
        FuiCellBase* cell = cellAt(position);
        if (!cell) {
            if (!mReusable.empty()) {
                cell = mReusable.back();
                mReusable.pop_back();
            } else {
                cell = mSource->menuCreateCell(viewport());
                // Connected once for the cell's whole life. The handlers read the position when
                // they run, so a reused cell needs no new connection.
                connect(cell, &QAbstractButton::clicked, this, [this, cell] {
                    if (cell->position >= 0) mSource->menuSelected(cell->position);
                });
                connect(cell, &FuiCellBase::stepRequested, this,
                        [this, cell](int step) { focusPosition(cell->position + step); });
            }
            cell->position = position;
            mVisible.push_back(cell);
            // Only a cell that takes on a position is filled; one that stays visible keeps its
            // content through a new layout.
            mSource->menuPrepareCell(cell, position);
        }
        cell->setSelected(position == mSelected);
        cell->setGeometry(cellLeft(position) - offset, (viewport()->height() - mCellSize) / 2, mCellSize, mCellSize);
        cell->show();
    }
    if (mPrefetching) updatePrefetch(first, last, count);
    mLayingOut = false;
}

void FuiMenuView::updatePrefetch(int first, int last, int count) {
    std::set<int> wanted;
    // With 4 to 8 visible out of 20, the wanted band is 0 to 3 and 9 to 14.
    if (last >= first) {
        for (int position = std::max(0, first - kPrefetchCells); position < first; ++position) wanted.insert(position);
        for (int position = last + 1; position <= std::min(count - 1, last + kPrefetchCells); ++position)
            wanted.insert(position);
    }
    std::vector<int> started;
    std::vector<int> cancelled;
    // Only differences are reported: moving on to 5 to 9 starts 4 and 15, and 9 is not cancelled
    // because it is now visible.
    for (int position : wanted)
        if (!mPrefetched.count(position)) started.push_back(position);
    // A prefetched position that became visible is served by its cell; one that fell out of the
    // band without being shown is no longer expected.
    for (int position : mPrefetched)
        if (!wanted.count(position) && (position < first || position > last)) cancelled.push_back(position);
    mPrefetched = wanted;
    if (!cancelled.empty()) mSource->menuCancelPrefetch(cancelled);
    if (!started.empty()) mSource->menuPrefetch(started);
}
