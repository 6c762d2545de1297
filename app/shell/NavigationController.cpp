#include "app/shell/NavigationController.h"

#include <QEvent>
#include <QFileDialog>
#include <QThread>

#include "app/base/ErrorLog.h"
#include "app/edit/ViewerWindow.h"
#include "app/library/AlbumsViewController.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/SavedViewController.h"
#include "app/library/ThumbnailLoader.h"

namespace {

// Helpers decode in parallel; half the cores leave the rest to the interface and the renderer.
int helperCount() {
    return std::clamp(QThread::idealThreadCount() / 2, 1, 6);
}

}  // namespace

NavigationController::NavigationController(QString libraryRoot, QString helperProgram, QWidget* parent)
    : QStackedWidget(parent),
      mHelperProgram(std::move(helperProgram)),
      mThumbnails(std::make_unique<ThumbnailLoader>(mHelperProgram, helperCount())),
      mLibrary(std::make_unique<PhotoLibrary>(std::move(libraryRoot), mHelperProgram)) {
    setWindowTitle(qtTrId("app_name"));
    setMinimumSize(800, 600);
    buildScreens();
}

NavigationController::~NavigationController() {
    closeEditor();
    while (count() > 0) delete widget(0);
}

void NavigationController::buildScreens() {
    mGrid = new MainViewController(*mLibrary, *mThumbnails);
    mAlbums = new AlbumsViewController(*mLibrary);
    mSaved = new SavedViewController;
    addWidget(mGrid);
    addWidget(mAlbums);
    addWidget(mSaved);
    setCurrentWidget(mGrid);
    connect(mGrid, &MainViewController::albumsRequested, this, &NavigationController::openAlbums);
    connect(mGrid, &MainViewController::editRequested, this, &NavigationController::openEditor);
    connect(mAlbums, &AlbumsViewController::albumChosen, this, [this](const QString& album) {
        mGrid->albumSelected(album);
        returnToGrid();
    });
    connect(mAlbums, &AlbumsViewController::closed, this, [this] {
        mGrid->showBottomBarStack(true);
        returnToGrid();
    });
    connect(mSaved, &SavedViewController::finished, this, &NavigationController::returnToGrid);
    for (BaseViewController* screen :
         {static_cast<BaseViewController*>(mGrid), static_cast<BaseViewController*>(mAlbums),
          static_cast<BaseViewController*>(mSaved)})
        connect(screen, &BaseViewController::settingsRequested, this, &NavigationController::openSettings);
}

void NavigationController::start() {
    setCurrentWidget(mGrid);
    mGrid->start();
}

void NavigationController::openAlbums() {
    mAlbums->present(mLibrary->collection());
    setCurrentWidget(mAlbums);
}

void NavigationController::openEditor(const QString& path) {
    closeEditor();
    auto* viewer = new ViewerWindow(path, {});
    mEditor = viewer;
    viewer->installEventFilter(this);
    addWidget(viewer);
    setCurrentWidget(viewer);
    connect(viewer, &ViewerWindow::loadFailed, this, [this](const QString& message) {
        errorLog("NavigationController", message.toStdString());
        closeEditor();
        mGrid->showAlert(qtTrId("msg_err_file_open"));
    });
    if (!viewer->start()) {
        errorLog("NavigationController", viewer->error().toStdString());
        closeEditor();
        mGrid->showAlert(qtTrId("msg_err_file_open"));
        return;
    }
    viewer->setFocus();
}

void NavigationController::closeEditor() {
    if (!mEditor) return;
    QWidget* editor = mEditor;
    mEditor = nullptr;
    editor->removeEventFilter(this);
    if (auto* viewer = qobject_cast<ViewerWindow*>(editor)) viewer->shutdown();
    removeWidget(editor);
    editor->deleteLater();
    if (mGrid) setCurrentWidget(mGrid);
    emit editorClosed();
}

bool NavigationController::eventFilter(QObject* watched, QEvent* event) {
    // The viewer closes itself (Escape); as a page of the stack that means going back.
    if (watched == mEditor && event->type() == QEvent::Close) {
        QMetaObject::invokeMethod(this, &NavigationController::closeEditor, Qt::QueuedConnection);
    }
    return QStackedWidget::eventFilter(watched, event);
}

void NavigationController::showSaved(const QString& path) {
    mSaved->present(path);
    setCurrentWidget(mSaved);
}

void NavigationController::returnToGrid() {
    setCurrentWidget(mGrid);
}

void NavigationController::openSettings() {
    auto* dialog = new QFileDialog(this, qtTrId("settings_title"), mLibrary->root());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLabelText(QFileDialog::Accept, qtTrId("ok"));
    dialog->setLabelText(QFileDialog::Reject, qtTrId("cancel"));
    connect(dialog, &QFileDialog::fileSelected, this, &NavigationController::switchLibrary);
    dialog->open();
}

void NavigationController::switchLibrary(const QString& root) {
    closeEditor();
    while (count() > 0) {
        QWidget* screen = widget(0);
        removeWidget(screen);
        delete screen;
    }
    mLibrary = std::make_unique<PhotoLibrary>(root, mHelperProgram);
    buildScreens();
    start();
}
