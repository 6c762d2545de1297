#include "app/library/MainViewController.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include "app/base/Color.h"
#include "app/base/DisplayProfile.h"
#include "app/base/DlgAsk.h"
#include "app/base/ErrorLog.h"
#include "app/base/MainBottomBar.h"
#include "app/base/MainTopBar.h"
#include "app/base/OpenableListView.h"
#include "app/library/ContinuableEdit.h"
#include "app/library/GridActions.h"
#include "app/library/GridCellDelegate.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/RatingSidecar.h"
#include "app/library/ThumbnailLoader.h"

namespace {

constexpr int kDefaultCellPoints = 100;
// One zoom step: a quarter larger or smaller.
constexpr double kZoomStep = 1.25;
constexpr int kMinCachedThumbnails = 200;
constexpr int kWheelStep = 120;
const char* const kCellPointsKey = "grid/cellPoints";
const char* const kShowNamesKey = "grid/showNames";
const char* const kSortKey = "grid/sort";
const char* const kGroupByDayKey = "grid/groupByDay";
// Typing waits this long for the next key before the grid is filtered.
constexpr int kSearchSettleMs = 150;

void setBackground(QWidget* widget, const Rgba& color) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    // Both roles are set because plain widgets paint their background with Window and item views
    // with Base.
    palette.setColor(QPalette::Window, color.qcolor());
    palette.setColor(QPalette::Base, color.qcolor());
    widget->setPalette(palette);
}

void separator(QWidget* owner) {
    auto* line = new QAction(owner);
    line->setSeparator(true);
    owner->addAction(line);
}

}  // namespace

MainViewController::MainViewController(PhotoLibrary& library, ThumbnailLoader& thumbnails, QWidget* parent)
    : BaseViewController(parent), mLibrary(library), mThumbnails(thumbnails) {
    setBackground(this, Color::black);
    mModel = new PhotoGridModel(mLibrary, mThumbnails, this);
    mGrid = new OpenableListView(this);
    mGrid->setAccessibleName(qtTrId("a11y_grid"));
    mGrid->setViewMode(QListView::IconMode);
    mGrid->setMovement(QListView::Static);
    mGrid->setResizeMode(QListView::Adjust);
    mGrid->setFlow(QListView::LeftToRight);
    mGrid->setWrapping(true);
    mGrid->setSpacing(0);
    mGrid->setUniformItemSizes(true);
    mGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mGrid->setSelectionRectVisible(true);
    mGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mGrid->setFrameShape(QFrame::NoFrame);
    mDelegate = new GridCellDelegate(mGrid);
    mGrid->setItemDelegate(mDelegate);
    mGrid->setModel(mModel);
    mGrid->viewport()->installEventFilter(this);
    mGrid->installEventFilter(this);
    QSettings settings;
    mCellPoints = std::clamp(settings.value(kCellPointsKey, kDefaultCellPoints).toInt(), kMinCellPoints, kMaxCellPoints);
    mShowNames = settings.value(kShowNamesKey, false).toBool();
    mDelegate->setNameHeight(mShowNames ? fontMetrics().height() + 2 * GridCellDelegate::kInset : 0);
    mModel->setSort(settings.value(kSortKey).toString() == "name" ? GridSort::name : GridSort::date);
    mModel->setGroupByDay(settings.value(kGroupByDayKey, false).toBool());
    mGrid->setUniformItemSizes(!mModel->groupsByDay());
    mRatingQueue = std::make_unique<zr::SerialQueue>("ratings");
    addSelectionActions();
    addRatingActions();
    addOrderActions();
    addViewActions();
    mGridActions = new GridActions(mGrid, mModel, mLibrary, this);
    selectionChanged();
    setBackground(mGrid->viewport(), Color::background);
    setBackground(mGrid, Color::background);

    mTopBar = new MainTopBar(this);
    addSearch();
    mBottomBar = new MainBottomBar("up", this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mTopBar);
    layout->addWidget(mGrid, 1);
    layout->addWidget(mBottomBar);
    setupBusyOverlay(0, 0);
    mStaging = new PhotoStaging(this);

    connect(mBottomBar, &MainBottomBar::tapped, this, [this] {
        mBottomBar->setStackVisible(false);
        emit albumsRequested();
    });
    connect(mGrid, &QListView::clicked, this, &MainViewController::clickedRow);
    connect(mGrid, &QListView::activated, this, &MainViewController::clickedRow);
    connect(mGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainViewController::selectionChanged);
    connect(mModel, &QAbstractItemModel::modelReset, this, &MainViewController::selectionChanged);
    connect(mModel, &QAbstractItemModel::rowsRemoved, this, &MainViewController::selectionChanged);
    connect(mGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainViewController::scrolled);
    connect(&mLibrary, &PhotoLibrary::loaded, this, &MainViewController::reload);
    connect(&mLibrary, &PhotoLibrary::changed, this, &MainViewController::libraryChanged);
    connect(&mLibrary, &PhotoLibrary::scanProgress, mBottomBar, &MainBottomBar::setScanProgress);
}

void MainViewController::addViewActions() {
    separator(mGrid);
    auto add = [this](const QString& text, const QList<QKeySequence>& keys, auto slot) {
        auto* action = new QAction(text, mGrid);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        mGrid->addAction(action);
        return action;
    };
    add(qtTrId("grid_larger"), {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        [this] { zoomCells(1); });
    add(qtTrId("grid_smaller"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { zoomCells(-1); });
    mShowNamesAction = add(qtTrId("grid_show_names"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
                           [this] { setShowNames(mShowNamesAction->isChecked()); });
    mShowNamesAction->setCheckable(true);
    mShowNamesAction->setChecked(mShowNames);
    mGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainViewController::addSelectionActions() {
    auto* clear = new QAction(qtTrId("grid_select_none"), mGrid);
    clear->setShortcut(QKeySequence(Qt::Key_Escape));
    clear->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(clear, &QAction::triggered, this, [this] { mGrid->selectionModel()->clearSelection(); });
    auto* all = new QAction(qtTrId("grid_select_all"), mGrid);
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(all, &QAction::triggered, mGrid, &QListView::selectAll);
    mGrid->addActions({all, clear});
}

// Typing filters once the keys pause; Return or Escape in an empty field goes back to the grid.
void MainViewController::addSearch() {
    mSearchSettle = new QTimer(this);
    mSearchSettle->setSingleShot(true);
    mSearchSettle->setInterval(kSearchSettleMs);
    connect(mTopBar->search, &QLineEdit::textChanged, mSearchSettle, qOverload<>(&QTimer::start));
    connect(mSearchSettle, &QTimer::timeout, this, [this] { setSearchText(mTopBar->search->text()); });
    connect(mTopBar, &MainTopBar::searchLeft, this, [this] {
        mSearchSettle->stop();
        setSearchText(mTopBar->search->text());
        mGrid->setFocus(Qt::ShortcutFocusReason);
    });
    auto* find = new QAction(qtTrId("grid_find"), mGrid);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, [this] {
        mTopBar->search->setFocus(Qt::ShortcutFocusReason);
        mTopBar->search->selectAll();
    });
    mGrid->addAction(find);
}

void MainViewController::addRatingActions() {
    separator(mGrid);
    for (int stars = kUnrated; stars <= kMaxRating; ++stars) {
        QString text = stars == kUnrated ? qtTrId("grid_no_rating") : qtTrId("grid_rating_stars", stars);
        auto* rate = new QAction(text, mGrid);
        rate->setShortcut(QKeySequence(Qt::Key_0 + stars));
        rate->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(rate, &QAction::triggered, this, [this, stars] { rateSelection(stars); });
        mGrid->addAction(rate);
    }
    auto* reject = new QAction(qtTrId("grid_reject"), mGrid);
    reject->setShortcut(QKeySequence(Qt::Key_X));
    reject->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(reject, &QAction::triggered, this, &MainViewController::toggleReject);
    mGrid->addAction(reject);
}

void MainViewController::addOrderActions() {
    separator(mGrid);
    auto* order = new QActionGroup(this);
    auto add = [this, order](const QString& text, GridSort sort) {
        auto* action = new QAction(text, order);
        action->setCheckable(true);
        action->setChecked(mModel->sort() == sort);
        connect(action, &QAction::triggered, this, [this, sort] { setSort(sort); });
        mGrid->addAction(action);
        return action;
    };
    mSortByDateAction = add(qtTrId("grid_sort_date"), GridSort::date);
    mSortByNameAction = add(qtTrId("grid_sort_name"), GridSort::name);
    mGroupByDayAction = new QAction(qtTrId("grid_group_day"), mGrid);
    mGroupByDayAction->setCheckable(true);
    mGroupByDayAction->setChecked(mModel->groupsByDay());
    connect(mGroupByDayAction, &QAction::triggered, this, [this](bool checked) { setGroupByDay(checked); });
    mGrid->addAction(mGroupByDayAction);
}

void MainViewController::setSort(GridSort sort) {
    (sort == GridSort::name ? mSortByNameAction : mSortByDateAction)->setChecked(true);
    QSettings().setValue(kSortKey, sort == GridSort::name ? "name" : "date");
    relayoutRows([this, sort] { mModel->setSort(sort); });
}

void MainViewController::setGroupByDay(bool group) {
    mGroupByDayAction->setChecked(group);
    QSettings().setValue(kGroupByDayKey, group);
    relayoutRows([this, group] { mModel->setGroupByDay(group); });
    applyGroupingLayout();
}

void MainViewController::setSearchText(const QString& text) {
    if (mTopBar->search->text() != text) {
        QSignalBlocker quiet(mTopBar->search);
        mTopBar->search->setText(text);
    }
    mSearchSettle->stop();
    relayoutRows([this, text] { mModel->setFilter(text); });
}

void MainViewController::relayoutRows(const std::function<void()>& change) {
    const Photo* current = mModel->photoAt(mGrid->currentIndex().row());
    const QString currentPath = current ? current->path : QString();
    std::vector<Photo> selected;
    for (const QItemSelectionRange& range : mGrid->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (const Photo* photo = mModel->photoAt(row)) selected.push_back(*photo);
    change();
    // Back by rows in the new order, joined into ranges: a whole library selected stays cheap.
    std::vector<int> rows;
    rows.reserve(selected.size());
    for (const Photo& photo : selected)
        if (int row = mModel->rowOf(photo.path); row >= 0) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (size_t i = 0; i < rows.size();) {
        size_t last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) ++last;
        selection.select(mModel->index(rows[i]), mModel->index(rows[last]));
        i = last + 1;
    }
    int currentRow = mModel->rowOf(currentPath);
    if (currentRow >= 0) {
        mGrid->selectionModel()->setCurrentIndex(mModel->index(currentRow), QItemSelectionModel::NoUpdate);
        mGrid->scrollTo(mModel->index(currentRow));
    }
    mGrid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    mLastItemWasVisible = isLastItemVisible();
    mThumbnails.retain({});
    mPreviousPreheatRect = QRect();
    preheat();
}

void MainViewController::applyGroupingLayout() {
    bool grouped = mModel->groupsByDay();
    mGrid->setUniformItemSizes(!grouped);
    mAvailableWidth = 0;
    updateItemSize();
}

void MainViewController::rateSelection(int rating) {
    std::vector<Photo> photos = selectedPhotos();
    if (photos.empty()) return;
    for (const Photo& photo : photos) mModel->setKnownRating(photo.path, rating);
    QPointer<MainViewController> self(this);
    mRatingQueue->async([self, photos = std::move(photos), rating] {
        std::vector<std::pair<Photo, std::string>> failures;
        std::vector<std::pair<QString, int>> ratingsNow;
        for (const Photo& photo : photos) {
            const std::string path = photo.nativePath().toStdString();
            std::string failure = writeRating(path, rating);
            if (failure.empty()) continue;
            // The grid shows what the sidecar still says.
            ratingsNow.emplace_back(photo.path, readRating(path).rating);
            failures.emplace_back(photo, std::move(failure));
        }
        if (failures.empty()) return;
        QMetaObject::invokeMethod(
            qApp,
            [self, failures = std::move(failures), ratingsNow = std::move(ratingsNow)] {
                if (self) self->ratingsWritten(failures, ratingsNow);
            },
            Qt::QueuedConnection);
    });
}

void MainViewController::toggleReject() {
    const Photo* current = mModel->photoAt(mGrid->currentIndex().row());
    if (!current) return;
    rateSelection(mModel->rating(*current) == kRejected ? kUnrated : kRejected);
}

void MainViewController::ratingsWritten(const std::vector<std::pair<Photo, std::string>>& failures,
                                        const std::vector<std::pair<QString, int>>& ratingsNow) {
    for (const auto& [path, rating] : ratingsNow) mModel->setKnownRating(path, rating);
    for (const auto& [photo, failure] : failures) errorLog("MainViewController", "Cannot save the rating: " + failure);
    if (!lastAlert()) showAlert(qtTrId("grid_rating_failed").arg(failures.front().first.displayName()));
}

void MainViewController::waitForRatings() {
    mRatingQueue->sync([] {});
}

void MainViewController::selectionChanged() {
    // By ranges: Ctrl+A over 100 000 photos is one range, not 100 000 indexes.
    int count = 0;
    for (const QItemSelectionRange& range : mGrid->selectionModel()->selection()) {
        if (!mModel->groupsByDay()) {
            count += range.height();
            continue;
        }
        // A range over several days holds their headers, which are no photos.
        for (int row = range.top(); row <= range.bottom(); ++row) count += mModel->photoAt(row) ? 1 : 0;
    }
    mGrid->setAccessibleDescription(qtTrId("grid_selected_count", count));
}

void MainViewController::clickedRow(const QModelIndex& index) {
    // The press's modifiers, not the keyboard's now: a Ctrl-click delivered late is still one.
    if (mPressModifiers & (Qt::ControlModifier | Qt::ShiftModifier)) return;
    openRow(index.row());
}

// Not through the view's setCurrentIndex, which reads the keyboard: a Ctrl held while a save
// is revealed would add the photo to the selection instead of selecting it.
void MainViewController::selectOnly(const QModelIndex& index) {
    mGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

std::vector<Photo> MainViewController::selectedPhotos() const {
    QModelIndexList rows = mGrid->selectionModel()->selectedIndexes();
    if (rows.isEmpty() && mGrid->currentIndex().isValid()) rows << mGrid->currentIndex();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<Photo> photos;
    photos.reserve(size_t(rows.size()));
    for (const QModelIndex& row : rows)
        if (const Photo* photo = mModel->photoAt(row.row())) photos.push_back(*photo);
    return photos;
}

void MainViewController::zoomCells(int steps) {
    double points = mCellPoints * std::pow(kZoomStep, steps);
    // A step always moves, even where rounding would keep the size.
    int next = int(std::lround(points));
    if (next == mCellPoints) next += steps > 0 ? 1 : -1;
    setCellPoints(next);
}

void MainViewController::setCellPoints(int points) {
    points = std::clamp(points, kMinCellPoints, kMaxCellPoints);
    if (points == mCellPoints) return;
    QModelIndex current = mGrid->currentIndex();
    mCellPoints = points;
    QSettings().setValue(kCellPointsKey, points);
    mAvailableWidth = 0;
    updateItemSize();
    if (current.isValid()) mGrid->scrollTo(current);
}

void MainViewController::setShowNames(bool show) {
    mShowNamesAction->setChecked(show);
    if (show == mShowNames) return;
    mShowNames = show;
    QSettings().setValue(kShowNamesKey, show);
    mDelegate->setNameHeight(show ? fontMetrics().height() + 2 * GridCellDelegate::kInset : 0);
    QModelIndex current = mGrid->currentIndex();
    mAvailableWidth = 0;
    updateItemSize();
    if (current.isValid()) mGrid->scrollTo(current);
}

bool MainViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mGrid->viewport() && event->type() == QEvent::MouseButtonPress)
        mPressModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    // The click's signals come while the release is handled; what opens later (a key, assistive
    // technology's Press) is no Ctrl-click.
    if (watched == mGrid->viewport() && event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(this, [this] { mPressModifiers = {}; }, Qt::QueuedConnection);
    if (watched == mGrid && event->type() == QEvent::KeyPress) mPressModifiers = {};
    if (watched == mGrid->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Touchpads send small deltas: a step per notch's worth.
            mWheelDelta += wheel->angleDelta().y();
            int steps = mWheelDelta / kWheelStep;
            mWheelDelta -= steps * kWheelStep;
            if (steps != 0) zoomCells(steps);
            return true;
        }
    }
    return BaseViewController::eventFilter(watched, event);
}

void MainViewController::revealPhoto(const QString& path) {
    mPendingReveal = path;
    revealIfListed();
    // A save is listed by the next scan; no need to wait for the periodic one.
    if (!mPendingReveal.isEmpty()) mLibrary.refresh();
}

void MainViewController::revealIfListed() {
    if (mPendingReveal.isEmpty()) return;
    int row = mModel->rowOf(mPendingReveal);
    if (row < 0) return;
    mPendingReveal.clear();
    QModelIndex index = mModel->index(row);
    selectOnly(index);
    mGrid->scrollTo(index);
    mLastItemWasVisible = isLastItemVisible();
}

void MainViewController::start() {
    mStaging->removeStaleFolders();
    load();
}

void MainViewController::load() {
    if (mLibrary.access() == LibraryAccess::refused) {
        errorLog("MainViewController", "Not authorized to use photo library");
        mAuthorized = false;
        // Before the first resize no alert is shown here; resizeEvent shows it later because
        // mAuthorized is now false.
        if (mSubviewsLoaded) showSettingsAlert(qtTrId("msg_err_photos_perm"));
        return;
    }
    busyOn();
    // A library not yet loaded reaches reload() through its loaded signal once refresh() is done.
    if (mLibrary.isLoaded())
        reload();
    else
        mLibrary.refresh();
}

void MainViewController::reload() {
    busyOff();
    mThumbnails.retain({});
    mPreviousPreheatRect = QRect();
    mBottomBar->setTitle(mLibrary.collection().isEmpty() ? qtTrId("title_all_photos") : mLibrary.collection());
    mModel->reload();
    startBackgroundThumbnails();
    // The collection's photos, not the rows: a search that matches none is no empty library.
    if (mLibrary.photos().empty() && mLibrary.access() == LibraryAccess::limited)
        showSettingsDismissAlert(qtTrId("msg_err_no_photos"));
    scrollToLastPhoto();
    revealIfListed();
}

void MainViewController::albumSelected(const QString& albumId) {
    // A save outside the album is not waited for: choosing another one is a new place to be.
    mPendingReveal.clear();
    if (albumId != mLibrary.collection()) {
        mLibrary.setCollection(albumId);
        reload();
    }
    showBottomBarStack(true);
}

void MainViewController::showBottomBarStack(bool visible) {
    mBottomBar->setStackVisible(visible);
}

void MainViewController::libraryChanged(const LibraryChange& change) {
    QModelIndex current = mGrid->currentIndex();
    mModel->apply(change);
    if (mLastItemWasVisible) {
        // Following the newest photos keeps the user's selection.
        mGrid->scrollTo(mModel->index(mModel->rowCount() - 1), QAbstractItemView::PositionAtBottom);
        if (!current.isValid()) selectOnly(mModel->index(mModel->rowCount() - 1));
        mLastItemWasVisible = isLastItemVisible();
    }
    revealIfListed();
    mThumbnails.retain({});
    startBackgroundThumbnails();
    mPreviousPreheatRect = QRect();
    preheat();
}

void MainViewController::scrollToLastPhoto() {
    int count = mModel->rowCount();
    if (count == 0) return;
    mGrid->scrollTo(mModel->index(count - 1), QAbstractItemView::PositionAtBottom);
    selectOnly(mModel->index(count - 1));
    mLastItemWasVisible = isLastItemVisible();
}

void MainViewController::updateItemSize() {
    int w = mGrid->viewport()->width();
    if (w <= 0 || w == mAvailableWidth) return;
    mAvailableWidth = w;
    int columns = std::max(1, int(std::lround(double(w) / mCellPoints)));
    int side = w / columns;
    // Grouped, the cells flow around the headers by their own sizes; otherwise one grid size
    // keeps the layout of 100 000 cells free of per-cell work.
    mDelegate->setHeaderWidth(w);
    mGrid->setGridSize(mModel->groupsByDay() ? QSize() : QSize(side, side + mDelegate->nameHeight()));
    mGrid->setIconSize(QSize(side, side));
    if (mModel->groupsByDay()) mGrid->doItemsLayout();
    mThumbnailSide = int(std::ceil(devicePixelRatioF() * (side - 2 * GridCellDelegate::kInset)));
    // The memory cache holds the preheat band: three screens of cells, and some to spare.
    int rows = std::max(1, mGrid->viewport()->height() / side + 1);
    mThumbnails.setCapacity(std::max(kMinCachedThumbnails, 4 * rows * columns));
    mThumbnails.setFlavor(flavorFor(mThumbnailSide));
}

void MainViewController::resizeEvent(QResizeEvent* event) {
    BaseViewController::resizeEvent(event);
    updateItemSize();
    mSubviewsLoaded = true;
    showPermissionAlertIfNeeded();
    // mFirst stays set while the model is empty, so the jump to the end waits for a resize that
    // finds photos. It comes after updateItemSize() because the position depends on the cell size.
    if (mFirst && mModel->rowCount() > 0) {
        mFirst = false;
        scrollToLastPhoto();
    }
}

void MainViewController::showEvent(QShowEvent* event) {
    BaseViewController::showEvent(event);
    QSettings settings;
    int session = settings.value("session", 0).toInt() + 1;
    settings.setValue("session", session);
    if (session % kAppearancesPerRating == 0) emit ratingRequested();
    updateItemSize();
    showInDisplayColors();
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &MainViewController::showInDisplayColors, Qt::UniqueConnection);
    mGrid->setFocus();
}

void MainViewController::showInDisplayColors() {
    mThumbnails.setDisplayProfile(displayProfile(*this));
    mGrid->viewport()->update();
}

void MainViewController::hideEvent(QHideEvent* event) {
    BaseViewController::hideEvent(event);
    // Opening a photo leaves the busy state on when it succeeds; it ends here, once the editor has
    // taken this screen's place.
    busyOff();
}

void MainViewController::didChangeOrientation(OrientationSource::Device) {
    mThumbnails.retain({});
    mPreviousPreheatRect = QRect();
    // Makes the next resize scroll to the last photo again.
    mFirst = true;
}

void MainViewController::showPermissionAlertIfNeeded() {
    // Resizes come in quick succession, so this keeps one alert from being stacked on another.
    if (mAuthorized || lastAlert()) return;
    showSettingsAlert(qtTrId("msg_err_photos_perm"));
}

bool MainViewController::isLastItemVisible() const {
    int count = mModel->rowCount();
    if (count == 0) return false;
    QRect cell = mGrid->visualRect(mModel->index(count - 1));
    // visualRect is in viewport coordinates; a partly visible cell counts as visible.
    return cell.isValid() && mGrid->viewport()->rect().intersects(cell);
}

void MainViewController::scrolled() {
    mLastItemWasVisible = isLastItemVisible();
    int offset = mGrid->verticalScrollBar()->value();
    if (offset != mScrollOffset) mScrolledUp = offset < mScrollOffset;
    mScrollOffset = offset;
    // The rest of the collection waits while the user looks for something.
    mThumbnails.holdBackground();
    preheat();
}

// Keeps thumbnails coming for the visible area and half a screen above and below it; the band
// moves only after a scroll of more than a third of the screen. The visible cells come first,
// then the band in the direction of the scroll, nearest rows first, then the band behind.
void MainViewController::preheat() {
    if (!isVisible() || mModel->rowCount() == 0) return;
    QRect visible = mGrid->viewport()->rect();
    QRect band = visible.adjusted(0, -visible.height() / 2, 0, visible.height() / 2);
    int offset = mGrid->verticalScrollBar()->value();
    QRect content = band.translated(0, offset);
    if (!mPreviousPreheatRect.isNull() &&
        std::abs(content.center().y() - mPreviousPreheatRect.center().y()) <= height() / 3)
        return;
    mPreviousPreheatRect = content;
    // Grouped by day, the cells have no grid size of their own.
    QSize cell = mGrid->gridSize().isValid() ? mGrid->gridSize() : mGrid->iconSize() + QSize(0, mDelegate->nameHeight());
    if (cell.height() <= 0 || cell.width() <= 0) return;
    int columns = std::max(1, visible.width() / cell.width());
    int last = mModel->rowCount() - 1;
    // The first and last items on screen from the layout itself, since the days' headers make
    // rows of their own height: the first item of the top edge, the last one of the bottom edge
    // (a row may end short of the right edge); estimated from the cell size where an edge
    // crosses no item.
    auto itemOnEdge = [&](int y, bool fromRight, int estimate) {
        int step = std::max(1, cell.width() / 2);
        for (int i = 0; i * step < visible.width(); ++i) {
            int x = fromRight ? visible.width() - 2 - i * step : 1 + i * step;
            if (QModelIndex index = mGrid->indexAt({x, y}); index.isValid()) return index.row();
        }
        return std::clamp(estimate, 0, last);
    };
    int shownFirst = itemOnEdge(1, false, offset / cell.height() * columns);
    int shownLast = itemOnEdge(visible.height() - 2, true,
                               ((offset + visible.height() - 1) / cell.height() + 1) * columns - 1);
    int bandItems = (visible.height() / 2 + cell.height() - 1) / cell.height() * columns;
    int bandFirst = std::max(0, shownFirst - bandItems), bandLast = std::min(last, shownLast + bandItems);
    QSet<QString> wanted;
    auto ask = [&](int row, bool urgent) {
        const Photo* photo = mModel->photoAt(row);
        if (!photo) return;
        wanted.insert(photo->path);
        mThumbnails.request(*photo, urgent);
    };
    for (int row = shownLast; row >= shownFirst; --row) ask(row, true);
    auto below = [&] {
        for (int row = shownLast + 1; row <= bandLast; ++row) ask(row, false);
    };
    auto above = [&] {
        for (int row = shownFirst - 1; row >= bandFirst; --row) ask(row, false);
    };
    if (mScrolledUp) {
        above();
        below();
    } else {
        below();
        above();
    }
    mThumbnails.retain(wanted);
}

void MainViewController::startBackgroundThumbnails() {
    // Newest first: the grid opens at the newest photos.
    std::vector<Photo> rest;
    rest.reserve(size_t(mModel->rowCount()));
    for (int row = mModel->rowCount() - 1; row >= 0; --row)
        if (const Photo* photo = mModel->photoAt(row)) rest.push_back(*photo);
    mThumbnails.setBackgroundPhotos(std::move(rest));
}

void MainViewController::openRow(int row) {
    const Photo* photo = mModel->photoAt(row);
    if (!photo || isBusy()) return;
    busyOn();
    Photo chosen = *photo;
    mStaging->open(mLibrary.root(), chosen.path,
                   [this, chosen](PhotoStaging::Choice choice) { photoChecked(chosen, std::move(choice)); });
}

void MainViewController::photoChecked(const Photo& photo, PhotoStaging::Choice choice) {
    if (!choice.continuable) {
        photoStaged(photo, choice.staged);
        return;
    }
    ContinuableEdit edit = *choice.continuable;
    mDlg = DlgAsk::show(this, this, qtTrId("msg_continue_editing"), [this, photo, edit](bool yes) {
        if (yes)
            continueEdit(photo, edit);
        else
            openPhoto(photo);
    });
}

void MainViewController::openPhoto(const Photo& photo) {
    mStaging->stage(photo.path, [this, photo](const StagedPhoto& staged) { photoStaged(photo, staged); });
}

void MainViewController::photoStaged(const Photo& photo, const StagedPhoto& staged) {
    if (!staged.ok()) {
        openFailed(staged.failure);
        return;
    }
    EditStart start;
    start.origin = ZrEditOrigin{photo.id.toStdString(), staged.fingerprint.toStdString()};
    start.inputFolder = staged.folder;
    requestEditor(staged.input, start);
}

void MainViewController::continueEdit(const Photo& photo, const ContinuableEdit& edit) {
    mStaging->stage(edit.originalPath, [this, photo, edit](const StagedPhoto& staged) {
        // Changed while the question was shown: the recipe no longer belongs to it.
        if (!staged.ok() || staged.fingerprint.toStdString() != edit.start.origin->sha256) {
            openPhoto(photo);
            return;
        }
        EditStart start = edit.start;
        start.inputFolder = staged.folder;
        requestEditor(staged.input, start);
    });
}

void MainViewController::openFailed(const QString& failure) {
    errorLog("MainViewController", failure.toStdString());
    busyOff();
    showAlert(qtTrId("msg_err_file_open"));
}

void MainViewController::requestEditor(const QString& input, const EditStart& start) {
    // Recorded before the editor covers the grid, because libraryChanged() may need it while this
    // screen is hidden.
    mLastItemWasVisible = isLastItemVisible();
    emit editRequested(input, start);
}

void MainViewController::dismissDlg() {
    if (!mDlg) return;
    Dlg* shown = mDlg;
    // Cleared before hiding, so a nested call finds nothing to dismiss. deleteLater lets a handler
    // of the dialog that is still running finish first.
    mDlg = nullptr;
    shown->hide();
    shown->deleteLater();
}
