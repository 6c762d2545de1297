#pragma once

// A horizontal row of equal cells that scrolls, for the tool menus. Like a collection view it
// makes cells only for the visible positions and reuses the cells that scroll out; it tells a
// prefetching source which positions are about to become visible, and which of those it no
// longer expects. The mouse wheel scrolls the row.

#include <set>
#include <vector>

#include <QAbstractScrollArea>

#include "app/fui/FuiUtil.h"

class FuiCellBase;

class FuiMenuSource {
public:
    virtual ~FuiMenuSource() = default;
    virtual int menuCellCount() = 0;
    virtual FuiCellBase* menuCreateCell(QWidget* parent) = 0;
    // Fills a new or reused cell for a position.
    virtual void menuPrepareCell(FuiCellBase* cell, int position) = 0;
    virtual void menuSelected(int position) = 0;
    // Spacing and side insets for the menu's width, asked on every layout pass.
    virtual FuiMenuFit menuFit(double width) = 0;
    virtual void menuPrefetch(const std::vector<int>&) {}
    virtual void menuCancelPrefetch(const std::vector<int>&) {}
};

class FuiMenuView : public QAbstractScrollArea {
    Q_OBJECT
public:
    FuiMenuView(FuiMenuSource* source, int cellSize, bool prefetching, QWidget* parent = nullptr);

    // The colour between and around the cells.
    void setBackground(const QColor& colour);
    // Lays the cells out again (after the width or the count changed).
    void invalidateLayout();
    void setSelectedPosition(int position);
    void clearSelection() { setSelectedPosition(-1); }
    int selectedPosition() const { return mSelected; }
    // The visible cell of a position, or null.
    FuiCellBase* cellAt(int position) const;
    std::vector<FuiCellBase*> visibleCells() const;
    void scrollTo(int offset);
    // Scrolls the position into view and gives its cell the keyboard focus.
    void focusPosition(int position);
    int scrollOffset() const;
    // Where a position's cell starts along the row.
    int cellLeft(int position) const;
    int cellSize() const { return mCellSize; }

    // How many cells beyond the visible ones are prefetched on each side.
    static constexpr int kPrefetchCells = 6;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void layoutCells();
    void updatePrefetch(int first, int last, int count);

    FuiMenuSource* mSource;
    int mCellSize;
    bool mPrefetching;
    FuiMenuFit mFit;
    int mSelected = -1;
    std::vector<FuiCellBase*> mVisible;
    std::vector<FuiCellBase*> mReusable;
    std::set<int> mPrefetched;
    bool mLayingOut = false;
};
