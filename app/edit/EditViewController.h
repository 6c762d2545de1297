#pragma once

// The editing screen: one photo, its preview session (engine, render loop, GPU, phase), the
// tools (Fui), the top bar and the dialogs. The controller is wiring: each flow of the screen is
// one function below (start, imageLoaded, startRendering, pause, onBack, onSplit, onUndo,
// onSave, saveDone, showCropView, teardown); crash recovery and saving are parts of their own
// (EditRecovery, EditSaving).
//
//   auto* editor = new EditViewController(path, library.saveFolder(), savePhoto, start);
//   connect(editor, &EditViewController::leave, ...);          // back to the grid
//   connect(editor, &EditViewController::saved, ...);          // to the saved screen
//
// The photo at path is only read. When the grid made a copy for the editor, the EditStart holds
// the copy's folder, which the screen keeps for its whole life and lets go of at teardown.
//
// Crash recovery: after each accepted tool the stack is kept (EditRecovery); when the screen
// opens on a photo whose edit was left by a crash, it offers to restore it before anything else
// is pushed, then pushes the start's own filters (a continued edit's, or the command line's)
// only when the offer was declined or there was none.
//
// A save records the stack as a recipe in the saved photo's XMP, against the original that the
// screen's EditStart names, so that the photo can be edited on from that original later.
//
// History: every step since the photo opened (EditHistory), kept while the screen lives; undo
// leaves the later steps for redo, and the Undo button's context menu (or Ctrl+H) lists them
// from "Original" on and jumps to any of them.
//
// Keys (also in the buttons' tooltips): Ctrl+Z undo, Ctrl+Shift+Z or Ctrl+Y redo, Ctrl+H history, Ctrl+S save, Ctrl+E export the recipe, S split, Backslash or a held
// Space shows the unedited photo while held, Escape cancels the open tool or, with none open,
// goes back (asking when there are edits), Ctrl+W back, +, -, 0 and 1 zoom, F11 full screen.

#include <functional>
#include <memory>
#include <vector>

#include <QMenu>
#include <QPointer>
#include <QString>

#include "app/base/BaseViewController.h"
#include "app/base/Dlg.h"
#include "app/edit/EditHistory.h"
#include "app/edit/EditRecovery.h"
#include "app/edit/EditSaving.h"
#include "app/edit/EditStart.h"
#include "app/edit/EditTopBar.h"
#include "app/edit/Preview.h"
#include "app/edit/PreviewSession.h"
#include "app/edit/ZoomAnimator.h"
#include "app/fui/FuiDelegate.h"
#include "engine/api/ZrRecipe.h"

class CropOverlay;
class DlgFuiTitle;
class DlgHint;
class Engine;
class Fui;
class QTranslator;

class EditViewController : public BaseViewController,
                           public EditTopBarDelegate,
                           public PreviewDelegate,
                           public FuiDelegate,
                           public FuiCropPreview,
                           public DlgDelegate {
    Q_OBJECT

public:
    using SaveCompletion = EditSaving::Completion;
    using SavePhoto = EditSaving::SavePhoto;

    // saveFolder: where a save puts the result (the library's album or export folder).
    // start: what saves record the edit against, the filters to begin with (pushed once the
    // photo has loaded and a recovery offer is settled) and the input copy's folder.
    EditViewController(QString path, QString saveFolder, SavePhoto savePhoto, EditStart start = {},
                       QWidget* parent = nullptr);
    ~EditViewController() override;

    void onBack() override;
    void onSplit() override;
    void onUndo() override;
    void onSave() override;
    void onHistory() override;
    // Pushes again the step the last undo took back; nothing when there is none.
    void onRedo();
    // Brings the stack to the first `position` steps of the history (0: the original photo).
    void jumpToStep(size_t position);
    const EditHistory& history() const { return mHistory; }
    // The open history list, or null.
    QMenu* historyMenu() const { return mHistoryMenu; }

    void splitChanged() override;
    void zoomChanged(const edit::Zoom& zoom) override;
    void zoomEnded() override;

    void requestRender() override;
    void showCropView(bool show) override;
    void showFuiTitle(const QString& title) override;
    FuiCropPreview* preview() override { return this; }
    void showPhotoGrid(bool show) override;
    std::optional<ColorProfiles> thumbnailColors() const override;

    void setCropMode(FuiCrop::Mode mode) override;
    FuiCrop::Rect cropArgs() const override;

    void dismissDlg() override;

    // Something would be lost by leaving: a filter on the stack, accepted or still open.
    bool hasUnsavedEdits() const;
    // Asks "Leave without saving?" when there are edits (no is the focused answer) and reports
    // the answer; true at once without edits, false at once while another dialog is shown.
    void askToLeave(std::function<void(bool yes)> answered);
    // The screen ends without the user having chosen to drop the edit (the process was asked to
    // end by a signal): the kept edit stays, to be offered when the photo is opened again.
    void endKeepingTheEdit() { mKeepEditAtEnd = true; }

    // Shows the photo without its edits while on (the held Space or Backslash).
    void showOriginal(bool on);
    void toggleFullScreen();
    // The edit as a recipe (the JSON `tessel apply --recipe` reads); false with the reason on failure.
    bool exportRecipe(const QString& path, QString* error = nullptr);
    // Asks where to export the recipe (Ctrl+E).
    void onExportRecipe();
    QWidget* exportDialog() const { return mExportDialog; }
    // Where the edit is kept while the screen is open, so that it survives a crash: in the
    // state folder, named by the photo's content. Empty until the photo has been read.
    const QString& recoveryPath() const { return mRecovery.path(); }
    // The GPU side released and a snapshot shown; resume() brings it back.
    void pause();
    void resume();

    const QString& path() const { return mSession->path(); }
    Engine& engine() const { return mSession->engine(); }
    PreviewSession& session() const { return *mSession; }
    Preview* previewView() const { return mPreview; }
    CropOverlay* cropOverlay() const { return mCrop; }
    EditTopBar* topBar() const { return mTopBar; }
    Fui* fui() const { return mFui.get(); }
    ZoomAnimator& zoomAnimator() { return mZoomAnimator; }
    Dlg* dialog() const { return mDlg; }
    DlgHint* hint() const { return mHint; }
    DlgFuiTitle* fuiTitle() const { return mFuiTitle; }
    // The comparison the split button has chosen (plain when off).
    ZrViewMode split() const { return mSplit; }
    // The first frame after the last start is on screen.
    bool isReady() const { return mSession->isLive(); }
    // The turn of the preview and the controls while a phone is held sideways: 0, 90 or -90.
    double subviewRotation() const { return mSubviewRotation; }
    // The GPU side is released (minimised, saved or closing), a snapshot shown if there was a frame.
    bool isPaused() const {
        return mSession->phase() == PreviewSession::Phase::paused || mSession->phase() == PreviewSession::Phase::finished;
    }
    const QString& savedPath() const { return mSavedPath; }

signals:
    // Back to the grid without saving.
    void leave();
    // Saved into the library at path; the saved screen follows.
    void saved(const QString& path);
    // The first live frame after a start is on screen.
    void firstFrameShown();
    // The photo could not be opened; reason in the decoder's words (may be empty).
    void loadFailed(const QString& reason);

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
    void start();
    void layoutDone();
    void imageLoaded();
    void imageFailed(const QString& reason);
    // The first frame of a start is on screen: the rendering has started.
    void startRendering();
    void onFrameShown();
    void splitOff();
    void followOrientation();
    void rotateSubviews(double rotation);
    void sendZoom(const edit::Zoom& zoom);
    // What the saved file lost is shown before the saved screen.
    void saveDone(const EditSaving::Outcome& outcome);
    void showDlgMessage(const QString& text, std::function<void()> completion);
    void teardown();
    // Once per screen, after the first load: the recovery offer (found: what recoveryPath held),
    // then the start's filters.
    void offerRecovery(const QString& recoveryPath, const EditRecovery::Found& found);
    void pushStartSteps();
    // Pushes the steps as the stack's filters, one undoable filter each; stops at one that the
    // engine refuses.
    void applyRecipe(const std::vector<ZrRecipeStep>& steps);
    void keepForRecovery();
    // Settles the history to the stack once pending pops and pushes have run; false while a tool
    // or a dialog is open.
    bool settleHistory();

    std::unique_ptr<QTranslator> mFuiTranslator;
    EditStart mStart;
    EditSaving mSaving;
    QWidget* mPreviewBackground = nullptr;
    Preview* mPreview = nullptr;
    PreviewSession* mSession = nullptr;
    CropOverlay* mCrop = nullptr;
    EditTopBar* mTopBar = nullptr;
    std::unique_ptr<Fui> mFui;
    DlgHint* mHint = nullptr;
    DlgFuiTitle* mFuiTitle = nullptr;
    QPointer<Dlg> mDlg;
    ZoomAnimator mZoomAnimator;
    QPointer<QWidget> mWatchedWindow;
    QPointer<QWidget> mExportDialog;
    QString mSavedPath;
    // Named once the first load has settled the recovery offer; empty before and when unusable.
    EditRecovery mRecovery;
    bool mKeepEditAtEnd = false;
    EditHistory mHistory;
    QPointer<QMenu> mHistoryMenu;
    enum class RecoveryOffer { pending, shown, settled };
    RecoveryOffer mRecoveryOffer = RecoveryOffer::pending;
    ZrViewMode mSplit = ZrViewMode::plain;
    double mSubviewRotation = 0;
    // The held Space or Backslash.
    bool mShowingOriginal = false;
    // A save asked for while another window had the renderer, run with the first frame.
    bool mSaveWhenLive = false;
};
