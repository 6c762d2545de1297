#include "app/library/MainViewController.h"

#include <cmath>

#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QVBoxLayout>

#include "app/base/Color.h"
#include "app/base/DlgAsk.h"
#include "app/base/ErrorLog.h"
#include "app/base/MainBottomBar.h"
#include "app/base/MainTopBar.h"
#include "app/base/OpenableListView.h"
#include "app/library/ContinuableEdit.h"
#include "app/library/GridCellDelegate.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/ThumbnailLoader.h"

namespace {

// About one column per 100 points.
constexpr double kPointsPerColumn = 100;
constexpr int kMinCachedThumbnails = 200;

void setBackground(QWidget* widget, const Rgba& color) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color.qcolor());
    palette.setColor(QPalette::Base, color.qcolor());
    widget->setPalette(palette);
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
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mGrid->setFrameShape(QFrame::NoFrame);
    mGrid->setItemDelegate(new GridCellDelegate(mGrid));
    mGrid->setModel(mModel);
    setBackground(mGrid->viewport(), Color::background);
    setBackground(mGrid, Color::background);

    mTopBar = new MainTopBar(this);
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
    connect(mGrid, &QListView::clicked, this, [this](const QModelIndex& index) { openRow(index.row()); });
    connect(mGrid, &QListView::activated, this, [this](const QModelIndex& index) { openRow(index.row()); });
    connect(mGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainViewController::scrolled);
    connect(&mLibrary, &PhotoLibrary::loaded, this, &MainViewController::reload);
    connect(&mLibrary, &PhotoLibrary::changed, this, &MainViewController::libraryChanged);
}

void MainViewController::start() {
    mStaging->removeStaleFolders();
    load();
}

void MainViewController::load() {
    if (mLibrary.access() == LibraryAccess::refused) {
        errorLog("MainViewController", "Not authorized to use photo library");
        mAuthorized = false;
        if (mSubviewsLoaded) showSettingsAlert(qtTrId("msg_err_photos_perm"));
        return;
    }
    busyOn();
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
    if (mModel->rowCount() == 0 && mLibrary.access() == LibraryAccess::limited)
        showSettingsDismissAlert(qtTrId("msg_err_no_photos"));
    scrollToLastPhoto();
}

void MainViewController::albumSelected(const QString& albumId) {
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
    mModel->apply(change);
    if (mLastItemWasVisible) scrollToLastPhoto();
    mThumbnails.retain({});
    mPreviousPreheatRect = QRect();
    preheat();
}

void MainViewController::scrollToLastPhoto() {
    int count = mModel->rowCount();
    if (count == 0) return;
    mGrid->scrollTo(mModel->index(count - 1), QAbstractItemView::PositionAtBottom);
    mGrid->setCurrentIndex(mModel->index(count - 1));
    mLastItemWasVisible = isLastItemVisible();
}

void MainViewController::updateItemSize() {
    int w = mGrid->viewport()->width();
    if (w <= 0 || w == mAvailableWidth) return;
    mAvailableWidth = w;
    int columns = std::max(1, int(std::lround(w / kPointsPerColumn)));
    int side = w / columns;
    mGrid->setGridSize(QSize(side, side));
    mGrid->setIconSize(QSize(side, side));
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
    mGrid->setFocus();
}

void MainViewController::hideEvent(QHideEvent* event) {
    BaseViewController::hideEvent(event);
    busyOff();
}

void MainViewController::didChangeOrientation(OrientationSource::Device) {
    mThumbnails.retain({});
    mPreviousPreheatRect = QRect();
    mFirst = true;
}

void MainViewController::showPermissionAlertIfNeeded() {
    if (mAuthorized || lastAlert()) return;
    showSettingsAlert(qtTrId("msg_err_photos_perm"));
}

bool MainViewController::isLastItemVisible() const {
    int count = mModel->rowCount();
    if (count == 0) return false;
    QRect cell = mGrid->visualRect(mModel->index(count - 1));
    return cell.isValid() && mGrid->viewport()->rect().intersects(cell);
}

void MainViewController::scrolled() {
    mLastItemWasVisible = isLastItemVisible();
    preheat();
}

// Keeps thumbnails coming for the visible area and half a screen above and below it; the band
// moves only after a scroll of more than a third of the screen.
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
    int side = mGrid->gridSize().height();
    int columns = std::max(1, mGrid->viewport()->width() / std::max(1, mGrid->gridSize().width()));
    if (side <= 0) return;
    int firstRow = std::max(0, content.top() / side) * columns;
    int lastRow = std::min(mModel->rowCount() - 1, (content.bottom() / side + 1) * columns - 1);
    QSet<QString> wanted;
    for (int row = firstRow; row <= lastRow; ++row) {
        const Photo* photo = mModel->photoAt(row);
        wanted.insert(photo->path);
        mThumbnails.request(*photo, false);
    }
    mThumbnails.retain(wanted);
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
    mLastItemWasVisible = isLastItemVisible();
    emit editRequested(input, start);
}

void MainViewController::dismissDlg() {
    if (!mDlg) return;
    Dlg* shown = mDlg;
    mDlg = nullptr;
    shown->hide();
    shown->deleteLater();
}
