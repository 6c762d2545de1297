#pragma once

// The application's window: a stack of screens with the photo grid at the bottom, to which
// every other screen returns. The screens' intentions become named navigation calls here.
//
//   grid --albumsRequested--> openAlbums()      album list over the grid
//   grid --editRequested----> openEditor(path, start)  the photo's editor
//   editor (after a save) --> showSaved(path, recipe)  the saved-photo screen
//   any screen -------------> returnToGrid()
//
// Closing the window (its close button, Ctrl+Q, the session ending) while the editor holds edits
// asks the editor's "Leave without saving?" first and closes only on yes.
//
// The "settings" of the alerts open the preferences: the library folder, which switches the
// grid to another root.

#include <memory>
#include <vector>

#include <QPointer>
#include <QStackedWidget>

#include "app/edit/EditViewController.h"

class AlbumsViewController;
class QSessionManager;
class ImageSaver;
class MainViewController;
class PhotoLibrary;
class SavedViewController;
class ThumbnailLoader;

class NavigationController : public QStackedWidget {
    Q_OBJECT

public:
    NavigationController(QString libraryRoot, QString helperProgram, QWidget* parent = nullptr);
    ~NavigationController() override;

    // Lists the library and shows the grid.
    void start();

    void openAlbums();
    // start: what the editor's saves record, and the filters of a continued edit.
    void openEditor(const QString& path, const EditStart& start = {});
    // recipe: the edit the photo was saved with, for the saved screen's recipe export.
    void showSaved(const QString& path, const std::vector<ZrRecipeStep>& recipe);
    void returnToGrid();
    // The preferences: the library folder. A chosen folder replaces the library.
    void openSettings();
    void switchLibrary(const QString& root);

    PhotoLibrary& library() const { return *mLibrary; }
    ThumbnailLoader& thumbnails() const { return *mThumbnails; }
    MainViewController* grid() const { return mGrid; }
    AlbumsViewController* albums() const { return mAlbums; }
    SavedViewController* saved() const { return mSaved; }
    EditViewController* editor() const { return mEditor; }

signals:
    // The editor screen went away (closed or failed to load).
    void editorClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildScreens();
    void closeEditor();
    // The session is ending: with edits, asks while the session allows it, and cancels the
    // ending on no. Without interaction the edit stays kept for the next opening.
    void commitData(QSessionManager& manager);

    QString mHelperProgram;
    std::unique_ptr<ThumbnailLoader> mThumbnails;
    std::unique_ptr<PhotoLibrary> mLibrary;
    MainViewController* mGrid = nullptr;
    AlbumsViewController* mAlbums = nullptr;
    SavedViewController* mSaved = nullptr;
    QPointer<EditViewController> mEditor;
    // Writes the editors' results into the library, one save at a time on the render queue.
    ImageSaver* mImageSaver = nullptr;
    // The user said yes to leaving: the close that follows goes through.
    bool mCloseConfirmed = false;
};
