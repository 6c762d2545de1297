#pragma once

// The editing screen: one photo (the grid's temporary "input" copy, deleted when the screen
// goes), its engine and render loop, the GPU preview, the tools (Fui) and the top bar. It starts
// and pauses the GPU side with the window (minimised: released, a snapshot shown), runs the
// comparison split, undo, the crop view and the save into the library.
//
//   auto* editor = new EditViewController(inputPath, library.saveFolder());
//   connect(editor, &EditViewController::leave, ...);          // back to the grid
//   connect(editor, &EditViewController::saved, ...);          // to the saved screen
//
// Crash recovery: after each accepted tool the stack is written as a recipe beside the input
// copy (recoveryPath); the screen removes it when it closes. Finding one for the same photo when
// it opens means the application died while editing it, and it offers to restore the edit.
//
// A save records the stack as a recipe in the saved photo's XMP, against the original that the
// screen's EditStart names, so that the photo can be edited on from that original later; the
// EditStart also gives such a continued edit its filters.
//
// Keys (also in the buttons' tooltips): Ctrl+Z undo, Ctrl+S save, Ctrl+E export the recipe, S split, Backslash or a held
// Space shows the unedited photo while held, Escape back (asking when there are edits), +, -, 0
// and 1 zoom, F11 full screen.

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>

#include "app/base/BaseViewController.h"
#include "app/base/Dlg.h"
#include "app/edit/EditStart.h"
#include "app/edit/EditTopBar.h"
#include "app/edit/Preview.h"
#include "app/edit/ZoomAnimator.h"
#include "app/fui/FuiDelegate.h"
#include "engine/api/ZrRecipe.h"

class PreviewGpu;

class CropOverlay;
class DlgFuiTitle;
class DlgHint;
class Engine;
class Fui;
class QTranslator;
class RenderLooper;

class EditViewController : public BaseViewController,
                           public EditTopBarDelegate,
                           public PreviewDelegate,
                           public FuiDelegate,
                           public FuiCropPreview,
                           public DlgDelegate {
    Q_OBJECT

public:
    // How a save writes the result into the library: the engine's output as a new photo named
    // fileName in folder, never replacing one; the completion comes on the GUI thread.
    using SaveCompletion = std::function<void(bool ok, const QString& path, const QString& error)>;
    using SavePhoto =
        std::function<void(Engine& engine, const QString& folder, const QString& fileName, SaveCompletion completion)>;

    // saveFolder: where a save puts the result (the library's album or export folder).
    // start: what saves record the edit against, and the filters to begin with (a continued
    // edit), pushed when the photo has loaded.
    EditViewController(QString path, QString saveFolder, SavePhoto savePhoto, EditStart start = {},
                       QWidget* parent = nullptr);
    ~EditViewController() override;

    void onBack() override;
    void onSplit() override;
    void onUndo() override;
    void onSave() override;

    void splitChanged() override;
    void zoomChanged(const edit::Zoom& zoom) override;
    void zoomEnded() override;

    void requestRender() override;
    void showCropView(bool show) override;
    void showFuiTitle(const QString& title) override;
    FuiCropPreview* preview() override { return this; }

    void setCropMode(FuiCrop::Mode mode) override;
    FuiCrop::Rect cropArgs() const override;

    void dismissDlg() override;

    // Shows the photo without its edits while on (the held Space or Backslash).
    void showOriginal(bool on);
    void toggleFullScreen();
    // The edit as a recipe (the JSON `tessel apply --recipe` reads); false with the reason on failure.
    bool exportRecipe(const QString& path, QString* error = nullptr);
    // Asks where to export the recipe (Ctrl+E).
    void onExportRecipe();
    QWidget* exportDialog() const { return mExportDialog; }
    // Where the edit is kept while the screen is open, so that it survives a crash: beside the
    // input copy, named by the photo's content. Empty until the photo has been read.
    const QString& recoveryPath() const { return mRecoveryPath; }
    // The GPU side released and a snapshot shown; resume() brings it back.
    void pause();
    void resume();

    const QString& path() const { return mPath; }
    Engine& engine() const { return *mEngine; }
    Preview* previewView() const { return mPreview; }
    CropOverlay* cropOverlay() const { return mCrop; }
    EditTopBar* topBar() const { return mTopBar; }
    Fui* fui() const { return mFui.get(); }
    Dlg* dialog() const { return mDlg; }
    DlgHint* hint() const { return mHint; }
    DlgFuiTitle* fuiTitle() const { return mFuiTitle; }
    // The comparison the split button has chosen (plain when off).
    ZrViewMode split() const { return mSplit; }
    bool isReady() const { return mIsReady; }
    // The turn of the preview and the controls while a phone is held sideways: 0, 90 or -90.
    double subviewRotation() const { return mSubviewRotation; }
    bool isPaused() const { return mIsBackground; }
    const QString& savedPath() const { return mSavedPath; }

signals:
    // Back to the grid without saving.
    void leave();
    // Saved into the library at path; the saved screen follows.
    void saved(const QString& path);
    // The first live frame after a start is on screen.
    void firstFrameShown();

protected:
    void didChangeOrientation(OrientationSource::Device device) override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void goBack() override;

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installShortcuts();
    void layoutScreen();
    void layoutDone();
    void imageLoaded(bool ok);
    void startRendering();
    void onFrameShown();
    void splitOff();
    void followOrientation();
    void rotateSubviews(double rotation);
    void sendZoom(const edit::Zoom& zoom);
    void saveAs(const QString& fileName, bool heicFallback);
    void saveDone(bool ok, const QString& savedPath, const QString& error);
    // The saved file read back; what it lost is shown before the saved screen.
    void checkSaved(const QString& savedPath);
    void showDlgMessage(const QString& text, std::function<void()> completion);
    void teardown();
    void offerRecovery();
    // Pushes the steps as the stack's filters, one undoable filter each; stops at one that the
    // engine refuses.
    void applyRecipe(const std::vector<ZrRecipeStep>& steps);
    void keepForRecovery();

    QString mPath;
    QString mSaveFolder;
    std::unique_ptr<QTranslator> mFuiTranslator;
    std::shared_ptr<Engine> mEngine;
    std::unique_ptr<RenderLooper> mRenderLooper;
    QWidget* mPreviewBackground = nullptr;
    Preview* mPreview = nullptr;
    CropOverlay* mCrop = nullptr;
    EditTopBar* mTopBar = nullptr;
    std::unique_ptr<Fui> mFui;
    DlgHint* mHint = nullptr;
    DlgFuiTitle* mFuiTitle = nullptr;
    SavePhoto mSavePhoto;
    QPointer<Dlg> mDlg;
    ZoomAnimator mZoomAnimator;
    // The preview's layer and the renderer the engine draws with while in the foreground.
    std::unique_ptr<PreviewGpu> mGpu;
    QPointer<QWidget> mWatchedWindow;
    QPointer<QWidget> mExportDialog;
    QString mSavedPath;
    QString mRecoveryPath;
    std::vector<ZrRecipeStep> mKeptSteps;
    std::vector<ZrRecipeStep> mStartSteps;
    // The input's content fingerprint when the start knows it (the original's, which the input
    // copies byte for byte); found by reading the input otherwise.
    QString mInputFingerprint;
    bool mRecoveryChecked = false;
    ZrViewMode mSplit = ZrViewMode::plain;
    double mSubviewRotation = 0;
    bool mIsBackground = true;
    bool mIsImageLoaded = false;
    bool mIsLayoutDone = false;
    bool mIsReady = false;
    bool mShowingOriginal = false;
    bool mFinished = false;
};
