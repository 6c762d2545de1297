/*
 * Shows one photo with a list of filters in its own window, with zoom and a split comparison.
 * start attaches the GPU side and loads the photo on the background queue; the result is posted
 * back to imageLoaded, which pushes the filters and queues the first render, and the first frame
 * shown ends the loading state. pause trades the renderer for a snapshot and a later start loads
 * the photo again, while shutdown is final. mIsBackground makes results that arrive after a pause
 * or shutdown do nothing, and view changes go to the engine before a render is requested.
 */
#include "app/edit/ViewerWindow.h"

#include <mutex>

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base/Bg.h"
#include "app/base/Color.h"
#include "app/base/QtImage.h"
#include "app/edit/PreviewGpu.h"
#include "app/edit/ViewerTexts.h"
#include "engine/api/Engine.h"
#include "engine/api/RenderLooper.h"

namespace {

constexpr int kBarHeight = 48;
constexpr uint32_t kMaskColor = 0x77000000;

}  // namespace

ViewerWindow::ViewerWindow(QString path, std::vector<ZrRecipeStep> filters, QWidget* parent)
    : QWidget(parent),
      mPath(std::move(path)),
      mFilters(std::move(filters)),
      mEngine(std::make_shared<Engine>()),
      mRenderLooper(std::make_unique<RenderLooper>(Bg::queue(), mEngine)) {
    setWindowTitle(edit::text(edit::kWindowTitle).arg(QFileInfo(mPath).fileName()));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Color::black.qcolor());
    palette.setColor(QPalette::WindowText, Color::white.qcolor());
    palette.setColor(QPalette::ButtonText, Color::white.qcolor());
    setPalette(palette);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kBarHeight);
    auto* title = new QLabel(QFileInfo(mPath).fileName(), bar);
    mSplitButton = new QToolButton(bar);
    mSplitButton->setText(edit::text(edit::kSplitButton));
    mSplitButton->setAccessibleName(edit::text(edit::kSplitName));
    mSplitButton->setToolTip(edit::text(edit::kSplitTip));
    // Tab reaches it; a click leaves the focus on the photo.
    mSplitButton->setFocusPolicy(Qt::TabFocus);
    connect(mSplitButton, &QToolButton::clicked, this, &ViewerWindow::cycleSplit);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 0, 12, 0);
    barLayout->addWidget(title);
    barLayout->addStretch();
    barLayout->addWidget(mSplitButton);

    mPreview = new Preview(this, this);
    // PreviewGpu keeps references to the preview and the engine, so both must exist before it and
    // outlive its use.
    mGpu = std::make_unique<PreviewGpu>(*mPreview, *mEngine);
    mLoading = new QLabel(edit::text(edit::kLoading).arg(QFileInfo(mPath).fileName()), mPreview);
    mLoading->setObjectName(QStringLiteral("loading"));
    mLoading->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 15px; }"));
    mLoading->hide();
    connect(mPreview, &Preview::frameShown, this, &ViewerWindow::onFrameShown);
    connect(mPreview, &Preview::resized, this, &ViewerWindow::onPreviewResized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(mPreview, 1);

    mEngine->setWinBgColor(Color::background.argb(), kMaskColor);
    showSplitState();
    mPreview->setFocus();
}

// Needed even when the window was never closed: queued tasks use this window and its engine, so
// they must finish before the members go.
ViewerWindow::~ViewerWindow() { shutdown(); }

// Does nothing and returns true when already in the foreground. After shutdown it returns false
// without setting mError.
bool ViewerWindow::start() {
    if (mShutDown) return false;
    if (!mIsBackground) return true;
    mIsReady = false;
    // Done before mIsBackground changes, so after a failure the window still counts as in the
    // background and start can be called again.
    if (!mGpu->attach()) {
        mError = edit::text(edit::kNoRenderer);
        return false;
    }
    mIsBackground = false;
    mRenderLooper->start();
    // After a pause the snapshot stands in for the picture, so no loading text is put over it.
    if (!mPreview->hasPausedLayer()) showLoading(true);

    // The queue finishes this task before the window can go (shutdown waits on the queue), and
    // the posted result dies with the window.
    std::string path = mPath.toStdString();
    Bg::queue().async([this, path] {
        std::string reason;
        bool ok = mEngine->loadImage(path, kZrLoadMaxSide, &reason);
        QMetaObject::invokeMethod(
            this, [this, ok, reason] { imageLoaded(ok, QString::fromStdString(reason)); }, Qt::QueuedConnection);
    });
    return true;
}

void ViewerWindow::imageLoaded(bool ok, const QString& reason) {
    if (mIsBackground) return;
    if (!ok) {
        showLoading(false);
        QString message = edit::text(edit::kCannotOpen).arg(mPath);
        if (!reason.isEmpty()) message += ": " + reason;
        emit loadFailed(message);
        return;
    }
    if (!mFiltersPushed) {
        for (const ZrRecipeStep& step : mFilters) {
            // A refusal is recognised by the filter count: an accepted step raises it, while a
            // refused one leaves it as it was.
            int before = mEngine->count();
            mEngine->push(step.filter, step.args);
            if (mEngine->count() == before) {
                showLoading(false);
                emit loadFailed(edit::text(edit::kFilterRefused)
                                    .arg(QString::fromStdString(step.filter)));
                return;
            }
        }
        // The photo is loaded again after each pause; this flag keeps the same steps from being
        // pushed twice. It also tells changeEvent that the first load is through.
        mFiltersPushed = true;
    }
    startRendering();
}

void ViewerWindow::startRendering() {
    Bg::queue().async([this] {
        mEngine->render();
        // Read in the same task right after the render, so both values belong to that output; they
        // travel to the GUI thread by value.
        double aspect = mEngine->getLastOutputAspect();
        double width = mEngine->getLastOutputSize().width;
        QMetaObject::invokeMethod(
            this,
            [this, aspect, width] {
                if (mIsBackground) return;
                if (aspect > 0) mPreview->setImageAspect(aspect);
                mPreview->setImagePixelWidth(width);
            },
            Qt::QueuedConnection);
    });
}

// Runs for every frame shown, but only the first one after a start gets past the check, so
// firstFrameShown is emitted again after a pause. The snapshot stays up until then, which avoids
// an empty moment.
void ViewerWindow::onFrameShown() {
    if (mIsReady || mIsBackground) return;
    mIsReady = true;
    mPreview->removePausedLayer();
    showLoading(false);
    emit firstFrameShown();
}

// Also serves to centre the label again after a resize. The size is adjusted first because the
// position depends on it: a label 200 wide in a preview 800 wide goes to x = 300.
void ViewerWindow::showLoading(bool loading) {
    mLoading->adjustSize();
    mLoading->move((mPreview->width() - mLoading->width()) / 2,
                   (mPreview->height() - mLoading->height()) / 2);
    mLoading->setVisible(loading);
}

void ViewerWindow::onPreviewResized() {
    if (mLoading->isVisible()) showLoading(true);
    // During a gesture the zoom is left as it is and just redrawn. Otherwise it is fitted to the
    // new view size and passed on to the engine as well.
    if (mPreview->activeGestures() > 0) {
        requestRender();
        return;
    }
    edit::Zoom zoom = edit::clampZoom(mPreview->zoom(), mPreview->viewSize(), mPreview->imageAspect(),
                                      mPreview->zoomLimits());
    mPreview->setZoom(zoom);
    zoomChanged(zoom);
}

void ViewerWindow::pause() {
    if (mIsBackground) return;
    // Set before anything is torn down, so results already posted to this thread are ignored when
    // they arrive.
    mIsBackground = true;
    mIsReady = false;
    // The render loop must be stopped before the renderer is taken away from the engine.
    mRenderLooper->stop();
    // Without a snapshot there is no paused layer, and the next start shows the loading text
    // instead.
    std::optional<ZrImage> snapshot = mGpu->detachWithSnapshot();
    if (snapshot) mPreview->addPausedLayer(toQImage(*snapshot));
}

// Can run more than once, from closeEvent and again from the destructor, or after a pause, so
// stopping the looper and detaching must both bear repeating.
void ViewerWindow::shutdown() {
    // Set first, so that neither start nor a window state change can bring the renderer back.
    mShutDown = true;
    mRenderLooper->stop();
    // Also waits for a load still on the queue.
    mGpu->detach();
    mIsBackground = true;
    mIsReady = false;
}

// Steps from plain to left/right to top/bottom and back to plain. The gesture recognizers are
// removed on leaving plain and added on returning to it, so the calls stay paired.
void ViewerWindow::cycleSplit() {
    switch (mPreview->viewMode()) {
    case ZrViewMode::plain:
        mPreview->removeGestureRecognizers();
        mPreview->setSplitValue(0.5);
        mPreview->setViewMode(ZrViewMode::splitLeftRight);
        splitChanged();
        break;
    case ZrViewMode::splitLeftRight:
        // The divider starts from the middle in each mode: one left at 0.8 in left/right is at 0.5
        // in top/bottom.
        mPreview->setSplitValue(0.5);
        mPreview->setViewMode(ZrViewMode::splitTopBottom);
        splitChanged();
        break;
    default:
        mPreview->setViewMode(ZrViewMode::plain);
        mPreview->addGestureRecognizers();
        mEngine->setView(ZrViewMode::plain);
        requestRender();
        break;
    }
    // Comes after the switch because it reads the new mode from the preview.
    showSplitState();
}

void ViewerWindow::showSplitState() {
    ZrViewMode mode = mPreview->viewMode();
    QColor tint = mode == ZrViewMode::plain ? Color::white.qcolor() : Color::accent.qcolor();
    // The hover and press plates stay dark, so the text keeps its contrast on them.
    mSplitButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                       "border-radius: 4px; padding: 4px 10px; }"
                       "QToolButton:hover { background: rgb(30, 30, 30); }"
                       "QToolButton:pressed { background: rgb(44, 44, 44); }")
            .arg(tint.name()));
    const edit::ViewerText& state = mode == ZrViewMode::splitLeftRight   ? edit::kSplitLeftRight
                                    : mode == ZrViewMode::splitTopBottom ? edit::kSplitTopBottom
                                                                         : edit::kSplitOff;
    // Gives screen readers the state that is otherwise shown by the text's colour alone.
    mSplitButton->setAccessibleDescription(edit::text(state));
}

void ViewerWindow::splitChanged() {
    mEngine->setView(mPreview->viewMode(), mPreview->splitValue());
    requestRender();
}

void ViewerWindow::zoomChanged(const edit::Zoom& zoom) {
    mEngine->setZoom(zoom.scale, zoom.panx, zoom.pany);
    requestRender();
}

void ViewerWindow::zoomEnded() {
    // Each zoom the animator reports through the callback takes the same way to the engine as any
    // other zoom change.
    mZoomAnimator.zoomBack(*mPreview, [this](const edit::Zoom& zoom) { zoomChanged(zoom); });
}

void ViewerWindow::requestRender() { mRenderLooper->requestRender(); }

void ViewerWindow::keyPressEvent(QKeyEvent* event) {
    // Only the bare key counts; S with Ctrl or another modifier goes on to the checks below.
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::NoModifier) {
        cycleSplit();
        return;
    }
    // The zoom keys work wherever the focus is in the window.
    if (mPreview->handleZoomKey(event)) return;
    if (event->key() == Qt::Key_F11) {
        toggleFullScreen();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Out of full screen first, as everywhere else on the desktop.
        if (isFullScreen()) {
            toggleFullScreen();
        } else {
            close();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void ViewerWindow::toggleFullScreen() {
    // Flips the full-screen bit alone, so a maximised window is still maximised when it comes
    // back.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
    // The queue and the GL objects are done with while the window still exists.
    shutdown();
    event->accept();
}

void ViewerWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Until the first load has succeeded and its filters are in, minimising does not pause, so
    // that load can complete undisturbed.
    if (event->type() != QEvent::WindowStateChange || !mFiltersPushed || mShutDown) return;
    if (isMinimized()) {
        pause();
    } else if (mIsBackground && isVisible()) {
        start();
    }
}
