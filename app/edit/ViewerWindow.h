#pragma once

// The viewer behind `tessel view FILE [--filter ...]`: one photo with an optional filter stack
// in a GPU preview that can be zoomed, panned and split into a before/after comparison.
//
// It drives the engine like the editing screen does: the photo is loaded on the render queue,
// the filters are pushed once it has loaded, and every later frame comes from the render loop.
// While the window is minimised the GPU side is released and a snapshot stands in for it.
//
// Keys: S (or the split button, which Tab reaches) cycles plain -> left/right -> top/bottom ->
// plain; +, -, 0 and 1 zoom (the preview's); F11 switches full screen; Escape leaves full
// screen, or closes. Until
// the first frame is on screen the preview says that the photo is loading. The render context
// must be installed (QtRenderContext) before start().

#include <memory>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/edit/Preview.h"
#include "app/edit/ZoomAnimator.h"
#include "engine/api/ZrRecipe.h"

class PreviewGpu;

class Engine;
class QLabel;
class QToolButton;
class RenderLooper;

class ViewerWindow : public QWidget, public PreviewDelegate {
    Q_OBJECT

public:
    ViewerWindow(QString path, std::vector<ZrRecipeStep> filters, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    // Creates the renderer, gives it the preview's layer, starts the render loop and loads the
    // photo. False (with error()) when no renderer can be made.
    bool start();
    // Releases the GPU side and shows a snapshot of the current result; start() resumes.
    void pause();
    // Stops the render loop and releases the renderer; the window stays open. Runs on close.
    void shutdown();

    // plain -> left/right -> top/bottom -> plain, each split starting with the divider halfway.
    void cycleSplit();
    void toggleFullScreen();
    ZrViewMode viewMode() const { return mPreview->viewMode(); }

    Preview* preview() const { return mPreview; }
    Engine& engine() const { return *mEngine; }
    ZoomAnimator& zoomAnimator() { return mZoomAnimator; }
    const QString& error() const { return mError; }

    void splitChanged() override;
    void zoomChanged(const edit::Zoom& zoom) override;
    void zoomEnded() override;

signals:
    // The photo could not be loaded or a filter was refused; message says which and why.
    void loadFailed(const QString& message);
    // The first live frame after a start is on screen.
    void firstFrameShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // reason: why the load failed, in the io layer's words (empty when it gave none).
    void imageLoaded(bool ok, const QString& reason);
    void startRendering();
    void onFrameShown();
    void onPreviewResized();
    void showLoading(bool loading);
    void showSplitState();
    void requestRender();

    QString mPath;
    std::vector<ZrRecipeStep> mFilters;
    std::shared_ptr<Engine> mEngine;
    std::unique_ptr<RenderLooper> mRenderLooper;
    Preview* mPreview = nullptr;
    QToolButton* mSplitButton = nullptr;
    QLabel* mLoading = nullptr;
    ZoomAnimator mZoomAnimator;
    bool mIsBackground = true;
    // The preview's layer and the renderer the engine draws with while in the foreground.
    std::unique_ptr<PreviewGpu> mGpu;
    bool mIsReady = false;
    bool mFiltersPushed = false;
    bool mShutDown = false;
    QString mError;
};
