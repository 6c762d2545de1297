#pragma once

// The photo grid: the first screen, and the one every other screen returns to. A top bar with
// the application's name, the grid of square thumbnails of the current collection (oldest
// first, scrolled to the newest), and a bottom bar with the collection's title that opens the
// album list.
//
// Intentions go to the navigation: albumsRequested (the bottom bar), editRequested (a photo
// was chosen and its "input" copy written). A click or Enter opens the photo; Ctrl-click,
// Shift-click, Shift with the arrows, Ctrl+A and a band dragged with the mouse select several
// without opening any, and Escape clears the selection (the grid's accessible description says
// how many are selected). Ctrl++ and Ctrl+- (and Ctrl with the wheel) make the thumbnails larger
// or smaller, Ctrl+Shift+N shows or hides the file names under them. Keys 0 to 5 rate the
// selected photos (the current one when none is selected) and X rejects them or takes the
// rejection back; the ratings go into sidecars beside the photos (RatingSidecar.h), written on a
// queue of their own, and one that cannot be written is reported. The photos are ordered by
// capture date or by name, optionally grouped by day; Ctrl+F goes to the search field, which
// filters by file name as one types. The grid's context menu offers all of it. Size, names, order
// and grouping are kept in the settings ("grid/cellPoints", "grid/showNames", "grid/sort",
// "grid/groupByDay").
//
// A chosen photo is copied into an editing folder of its own and fingerprinted on a worker
// (PhotoStaging.h) while the busy overlay turns; the editor is asked for once the copy is made.
// A photo that records a Tessel edit of an original still in the library (ContinuableEdit.h)
// first asks whether to continue that edit: yes opens the original with the edit's filters,
// no opens the photo itself.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QListView>
#include <QPointer>
#include <QRect>

#include "app/base/BaseViewController.h"
#include "app/base/Dlg.h"
#include "app/edit/EditStart.h"
#include "app/library/Photo.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoStaging.h"
#include "base/SerialQueue.h"

class GridActions;
class GridCellDelegate;
class QAction;
class QTimer;
class MainBottomBar;
class MainTopBar;
class PhotoLibrary;
class ThumbnailLoader;
struct LibraryChange;

class MainViewController : public BaseViewController, public DlgDelegate {
    Q_OBJECT

public:
    MainViewController(PhotoLibrary& library, ThumbnailLoader& thumbnails, QWidget* parent = nullptr);

    // Checks the library's access and lists it; the grid fills when the listing is done.
    void start();
    // The album list chose a collection (empty: all photos).
    void albumSelected(const QString& albumId);
    void showBottomBarStack(bool visible);
    // Opens the photo of the row as the grid's selection would.
    void openRow(int row);
    // The selected photos in the grid's order; the current photo alone when none is selected.
    std::vector<Photo> selectedPhotos() const;
    // Selects the photo at path and scrolls it into view, now or once a listing brings it.
    void revealPhoto(const QString& path);
    // The thumbnails' side in points, bounded; kept in the settings.
    void setCellPoints(int points);
    int cellPoints() const { return mCellPoints; }
    void zoomCells(int steps);
    void setShowNames(bool show);
    bool showsNames() const { return mShowNames; }
    QAction* showNamesAction() const { return mShowNamesAction; }
    // kRejected, or kUnrated to kMaxRating, for every selected photo.
    void rateSelection(int rating);
    // Rejects the selection, or takes the rejection back when the current photo is rejected.
    void toggleReject();
    void setSort(GridSort sort);
    void setGroupByDay(bool group);
    // Filters the grid by file name now (typing waits for a pause first).
    void setSearchText(const QString& text);
    MainTopBar* topBar() const { return mTopBar; }
    // Waits for every rating written so far (the tests' view of the files).
    void waitForRatings();

    static constexpr int kMinCellPoints = 60;
    static constexpr int kMaxCellPoints = 320;

    QListView* grid() const { return mGrid; }
    PhotoGridModel* model() const { return mModel; }
    MainBottomBar* bottomBar() const { return mBottomBar; }
    bool isAuthorized() const { return mAuthorized; }
    bool lastItemWasVisible() const { return mLastItemWasVisible; }
    // The cell's image side in pixels, as thumbnails are asked for.
    int thumbnailSide() const { return mThumbnailSide; }
    // The question shown over the grid, if any.
    Dlg* dialog() const { return mDlg; }
    // Copy and paste of edits, their take-back, and the export of the selection.
    GridActions* gridActions() const { return mGridActions; }
    void dismissDlg() override;

    // Every this many appearances the grid asks for a rating (the settings key "session"
    // counts them across runs).
    static constexpr int kAppearancesPerRating = 20;

signals:
    void albumsRequested();
    // path: the input copy; start: the library photo it is, or the edit it continues, and the
    // copy's folder, which the editor keeps.
    void editRequested(const QString& path, const EditStart& start);
    // The rating hook: the desktop has no rating prompt, so nothing but this signal happens.
    void ratingRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void didChangeOrientation(OrientationSource::Device device) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void reload();
    void libraryChanged(const LibraryChange& change);
    void scrollToLastPhoto();
    // The thumbnails in the colours of the display the window is on.
    void showInDisplayColors();
    void updateItemSize();
    void scrolled();
    void preheat();
    // The collection's thumbnails made in the background, for a scroll that finds them ready.
    void startBackgroundThumbnails();
    bool isLastItemVisible() const;
    void showPermissionAlertIfNeeded();
    // What the worker found for the chosen photo: a question, the editor, or an alert.
    void photoChecked(const Photo& photo, PhotoStaging::Choice choice);
    // The photo itself in the editor; an alert when it cannot be copied.
    void openPhoto(const Photo& photo);
    void photoStaged(const Photo& photo, const StagedPhoto& staged);
    // The edit's original in the editor with the edit's filters; the photo itself when the
    // original cannot be copied or is no longer the recorded one.
    void continueEdit(const Photo& photo, const ContinuableEdit& edit);
    void openFailed(const QString& failure);
    void requestEditor(const QString& input, const EditStart& start);
    void addViewActions();
    void addSelectionActions();
    void addRatingActions();
    void addSearch();
    void addOrderActions();
    // Rows laid out anew (order, grouping, search): the current photo and the selection stay.
    void relayoutRows(const std::function<void()>& change);
    // The layout for the grouping: uniform cells, or day headers on lines of their own.
    void applyGroupingLayout();
    void ratingsWritten(const std::vector<std::pair<Photo, std::string>>& failures,
                        const std::vector<std::pair<QString, int>>& ratingsNow);
    // The grid's accessible description follows the count of selected photos.
    void selectionChanged();
    // A click opens its photo unless a modifier extends the selection with it.
    void clickedRow(const QModelIndex& index);
    // The row alone selected, and current.
    void selectOnly(const QModelIndex& index);
    // The pending reveal, when its photo is listed now.
    void revealIfListed();

    PhotoLibrary& mLibrary;
    ThumbnailLoader& mThumbnails;
    MainTopBar* mTopBar = nullptr;
    MainBottomBar* mBottomBar = nullptr;
    QListView* mGrid = nullptr;
    PhotoGridModel* mModel = nullptr;
    int mAvailableWidth = 0;
    int mThumbnailSide = 0;
    bool mFirst = true;
    bool mAuthorized = true;
    bool mSubviewsLoaded = false;
    bool mLastItemWasVisible = false;
    QRect mPreviousPreheatRect;
    // The grid's last scroll offset and whether the last scroll went up: the band is asked for
    // in that direction first.
    int mScrollOffset = 0;
    bool mScrolledUp = false;
    QPointer<Dlg> mDlg;
    PhotoStaging* mStaging = nullptr;
    GridCellDelegate* mDelegate = nullptr;
    GridActions* mGridActions = nullptr;
    int mCellPoints = 100;
    bool mShowNames = false;
    QAction* mShowNamesAction = nullptr;
    QString mPendingReveal;
    int mWheelDelta = 0;
    Qt::KeyboardModifiers mPressModifiers;
    QTimer* mSearchSettle = nullptr;
    QAction* mSortByDateAction = nullptr;
    QAction* mSortByNameAction = nullptr;
    QAction* mGroupByDayAction = nullptr;
    std::unique_ptr<zr::SerialQueue> mRatingQueue;
};
