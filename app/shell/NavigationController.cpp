#include "app/shell/NavigationController.h"

#include <memory>
#include <utility>

#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QThread>

#include "app/base/ErrorLog.h"
#include "app/edit/EditViewController.h"
#include "app/base/Bg.h"
#include "app/library/AlbumsViewController.h"
#include "app/library/ImageSaver.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoLibrary.h"
#include "app/shell/QuitOnSignals.h"
#include "app/library/SavedViewController.h"
#include "app/library/ThumbnailLoader.h"
#include "engine/api/Engine.h"

namespace {

constexpr int kMinimumWidth = 800;
constexpr int kMinimumHeight = 600;

// Helpers decode in parallel; half the cores leave the rest to the interface and the renderer.
int helperCount() {
    // Gives 1 helper on 2 cores, 4 on 8 and 6 on 12 or more; the lower bound covers a single core,
    // where the division yields 0.
    return std::clamp(QThread::idealThreadCount() / 2, 1, 6);
}

}  // namespace

NavigationController::NavigationController(QString libraryRoot, QString helperProgram, QWidget* parent)
    : QStackedWidget(parent),
      mHelperProgram(std::move(helperProgram)),
      mThumbnails(std::make_unique<ThumbnailLoader>(mHelperProgram, helperCount())),
      mLibrary(std::make_unique<PhotoLibrary>(std::move(libraryRoot), mHelperProgram)) {
    setWindowTitle(qtTrId("app_name"));
    // A desktop at 200 % may have no more than 960 x 540 points: the window never asks for more
    // than the screen has, and its screens give the photo less room before they hide a control.
    QSize minimum(kMinimumWidth, kMinimumHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) minimum = minimum.boundedTo(screen->availableSize());
    setMinimumSize(minimum);
    mImageSaver = new ImageSaver(Bg::queue(), this);
    buildScreens();
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &NavigationController::commitData, Qt::DirectConnection);
}

NavigationController::~NavigationController() {
    // Ended by a signal (a logout, a kill): nobody chose to drop the edit.
    if (mEditor && QuitOnSignals::received() != 0) mEditor->endKeepingTheEdit();
    closeEditor();
    while (count() > 0) delete widget(0);
}

void NavigationController::closeEvent(QCloseEvent* event) {
    if (std::exchange(mCloseConfirmed, false) || !mEditor || !mEditor->hasUnsavedEdits()) {
        QStackedWidget::closeEvent(event);
        return;
    }
    // The answer comes later, from the editor's own question.
    event->ignore();
    QPointer<NavigationController> self(this);
    mEditor->askToLeave([self](bool yes) {
        if (!yes || !self) return;
        self->mCloseConfirmed = true;
        QMetaObject::invokeMethod(self, &QWidget::close, Qt::QueuedConnection);
    });
}

void NavigationController::commitData(QSessionManager& manager) {
    if (!mEditor || !mEditor->hasUnsavedEdits() || !manager.allowsInteraction()) return;
    // Shared with the question, which may outlive this call when the event loop is ended.
    struct Answer {
        bool given = false;
        bool leave = false;
        QEventLoop loop;
    };
    auto answer = std::make_shared<Answer>();
    mEditor->askToLeave([answer](bool yes) {
        answer->given = true;
        answer->leave = yes;
        answer->loop.quit();
    });
    if (!answer->given) answer->loop.exec();
    manager.release();
    if (!answer->leave) manager.cancel();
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
    connect(mSaved, &SavedViewController::finished, this, [this] {
        returnToGrid();
        // Back in the grid on the new photo, unless it was deleted.
        if (QFileInfo::exists(mSaved->path())) mGrid->revealPhoto(mSaved->path());
    });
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

void NavigationController::openEditor(const QString& path, const EditStart& start) {
    closeEditor();
    auto* editor = new EditViewController(
        path, mLibrary->saveFolder(),
        [this](Engine& engine, const QString& folder, const QString& fileName,
               EditViewController::SaveCompletion completion) {
            mImageSaver->save(engine, folder, fileName, std::move(completion));
        },
        start);
    mEditor = editor;
    addWidget(editor);
    setCurrentWidget(editor);
    // Queued, because closeEditor deletes the editor that emits the signal; the editor's own code
    // must return first.
    connect(editor, &EditViewController::leave, this, &NavigationController::closeEditor, Qt::QueuedConnection);
    connect(
        editor, &EditViewController::saved, this,
        [this](const QString& saved) {
            // Read before closeEditor, which deletes the editor. If a queued leave has already
            // closed it, the recipe is empty.
            std::vector<ZrRecipeStep> recipe = mEditor ? mEditor->engine().getRecipe() : std::vector<ZrRecipeStep>();
            closeEditor();
            showSaved(saved, recipe);
        },
        Qt::QueuedConnection);
    editor->previewView()->setFocus();
}

void NavigationController::closeEditor() {
    if (!mEditor) return;
    QWidget* editor = mEditor;
    // Cleared before the deletion, so a nested call finds no editor and returns.
    mEditor = nullptr;
    removeWidget(editor);
    // The editor's teardown deletes the input copy and releases the renderer.
    delete editor;
    if (mGrid) setCurrentWidget(mGrid);
    emit editorClosed();
}

void NavigationController::showSaved(const QString& path, const std::vector<ZrRecipeStep>& recipe) {
    mSaved->present(path, recipe);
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
    // Returns at once, so the screen that asked for the settings has finished its signal before
    // switchLibrary deletes it.
    dialog->open();
}

// The old screens go before the PhotoLibrary they were given is replaced, and buildScreens then
// sets new pointers and connections. The thumbnail loader and image saver are kept.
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
