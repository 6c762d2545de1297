/*
 * Drives one photo's edit from load to save: GUI events change state here, the heavy engine work
 * is posted to Bg::queue(), and results come back as queued calls on the GUI thread. Two flags,
 * image loaded and layout done, can be set in either order, and the second to arrive starts the
 * rendering. The first frame after that makes the screen ready and uncovers the live preview.
 * Pausing releases the GPU side but keeps the engine object, so coming back repeats the load and
 * the same handshake. Each busyOn() is paired with a busyOff() in a posted result or a dialog's
 * completion, which has to hold on each path.
 */
#include "app/edit/EditViewController.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QShortcut>
#include <QTranslator>
#include <QWindowStateChangeEvent>

#include "app/base/Bg.h"
#include "app/base/Color.h"
#include "app/base/Dim.h"
#include "app/base/DlgAsk.h"
#include "app/base/DlgBubble.h"
#include "app/base/DlgMessage.h"
#include "app/base/DlgSaving.h"
#include "app/base/ErrorLog.h"
#include "app/base/PhotoFingerprint.h"
#include "app/base/QtImage.h"
#include "app/edit/CropOverlay.h"
#include "app/edit/PreviewGpu.h"
#include "app/edit/RecipeFile.h"
#include "app/fui/Fui.h"
#include "app/fui/FuiPanel.h"
#include "app/fui/FuiTranslations.h"
#include "app/fui/FuiWidget.h"
#include "engine/api/Engine.h"
#include "engine/api/RenderLooper.h"
#include "engine/api/ZrRecipe.h"
#include "engine/io/ZrSaveCheck.h"

namespace {

constexpr uint32_t kWinBgColor = 0x00000000;
constexpr uint32_t kMaskColor = 0x77000000;
constexpr const char* kLogSource = "EditViewController";

// How the preview and the controls turn with the device; any other orientation (unknown, face up
// or down) keeps the current turn.
struct DeviceRotation {
    OrientationSource::Device device;
    double rotation;
};
// Upside down maps to 0 like upright, so a half turn of the device leaves the controls where they
// are. Values are degrees, and each orientation may appear only once, since followOrientation()
// walks the whole table without stopping at a match.
constexpr DeviceRotation kDeviceRotations[] = {
    {OrientationSource::Device::portrait, 0},
    {OrientationSource::Device::portraitUpsideDown, 0},
    {OrientationSource::Device::landscapeLeft, 90},
    {OrientationSource::Device::landscapeRight, -90},
};

}  // namespace

// Only the steps are moved out of start here, so the body can still read its origin. The engine is
// declared before the render loop because the loop is built from it.
EditViewController::EditViewController(QString path, QString saveFolder, SavePhoto savePhoto, EditStart start,
                                       QWidget* parent)
    : BaseViewController(parent),
      mPath(std::move(path)),
      mSaveFolder(std::move(saveFolder)),
      mFuiTranslator(installFuiTranslations()),
      mEngine(std::make_shared<Engine>()),
      mRenderLooper(std::make_unique<RenderLooper>(Bg::queue(), mEngine)),
      mSavePhoto(std::move(savePhoto)),
      mStartSteps(std::move(start.steps)) {
    // Posted before the load that the last call of the constructor posts. A known fingerprint also
    // spares reading the input again to name the recovery file.
    if (start.origin) {
        mInputFingerprint = QString::fromStdString(start.origin->sha256);
        std::shared_ptr<Engine> engine = mEngine;
        Bg::queue().async([engine, origin = start.origin] { engine->setEditOrigin(origin); });
    }
    setObjectName(QStringLiteral("editor"));
    setAccessibleName(qtTrId("a11y_editor"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Color::black.qcolor());
    // Scrolling menus of the tools fill with the base colour.
    palette.setColor(QPalette::Base, Color::background.qcolor());
    palette.setColor(QPalette::WindowText, Color::white.qcolor());
    palette.setColor(QPalette::Text, Color::white.qcolor());
    setPalette(palette);

    // Created before the preview so that it lies beneath it: later siblings are stacked on top.
    mPreviewBackground = new QWidget(this);
    mPreviewBackground->setAutoFillBackground(true);
    QPalette backdrop = mPreviewBackground->palette();
    backdrop.setColor(QPalette::Window, Color::background.qcolor());
    mPreviewBackground->setPalette(backdrop);

    mPreview = new Preview(this, this);
    mGpu = std::make_unique<PreviewGpu>(*mPreview, *mEngine);
    mPreview->setAccessibleName(qtTrId("a11y_photo"));
    mPreview->setToolTip(qtTrId("tip_photo"));
    mCrop = new CropOverlay(mPreview);
    connect(mPreview, &Preview::frameShown, this, &EditViewController::onFrameShown);
    connect(mPreview, &Preview::resized, this, &EditViewController::layoutDone);
    mTopBar = new EditTopBar(this, this);
    mFui = std::make_unique<Fui>(this, mEngine.get(), this);
    // A tool's panels hide when it closes: the moment its edit is accepted or withdrawn.
    mFui->fuiSub->installEventFilter(this);
    mFui->fuiSubLarge->installEventFilter(this);
    mHint = new DlgHint(this);
    mFuiTitle = new DlgFuiTitle(this);

    setupBusyOverlay(0, 0);
    mEngine->setWinBgColor(kWinBgColor, kMaskColor);
    installShortcuts();
    layoutScreen();
    mPreview->setFocus();
    // mIsBackground starts as true, so this first start takes the same path as a return from the
    // minimised state. A virtual call in a constructor reaches this class's version, not one of a
    // subclass.
    applicationWillEnterForeground();
}

// The teardown has to run while the members still exist, because it stops the loop, waits for the
// queue and uses the paths.
EditViewController::~EditViewController() { teardown(); }

// The shortcuts work while the focus is in this screen or one of its children, so S alone needs no
// focused button. A separate top-level window does not trigger them.
void EditViewController::installShortcuts() {
    auto add = [this](const QKeySequence& keys, void (EditViewController::*action)()) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), &EditViewController::onUndo);
    add(QKeySequence(Qt::CTRL | Qt::Key_S), &EditViewController::onSave);
    add(QKeySequence(Qt::Key_S), &EditViewController::onSplit);
    add(QKeySequence(Qt::Key_F11), &EditViewController::toggleFullScreen);
    add(QKeySequence(Qt::CTRL | Qt::Key_E), &EditViewController::onExportRecipe);
}

// The bar's height is taken off twice, once for the top bar and once for an equal strip left free
// at the bottom. With a bar of 50 and a height of 800 the preview starts at 50 and is 700 high; a
// window lower than two bars gives 0, not a negative height.
void EditViewController::layoutScreen() {
    int w = width();
    int h = height();
    mTopBar->setGeometry(0, 0, w, Dim::barHeight);
    QRect previewArea(0, Dim::barHeight, w, std::max(0, h - 2 * Dim::barHeight));
    mPreviewBackground->setGeometry(previewArea);
    mPreview->setGeometry(previewArea);
    mTopBar->raise();
}

void EditViewController::resizeEvent(QResizeEvent* event) {
    BaseViewController::resizeEvent(event);
    // The crop must be saved before the geometry changes; layoutDone() restores it once the
    // preview reports its new size.
    mCrop->saveCrop();
    // Outside a crop the view goes back to the fitted zoom. During a crop the zoom depends on the
    // new view height, so layoutDone() sets it instead.
    if (!mCrop->isCropping()) {
        edit::Zoom fitted;
        mPreview->setZoom(fitted);
        mEngine->setZoom(fitted.scale, fitted.panx, fitted.pany);
    }
    layoutScreen();
    mFui->updateLayout();
    requestRender();
    followOrientation();
}

void EditViewController::didChangeOrientation(OrientationSource::Device) { followOrientation(); }

// Turns only on a real change: from upright at 0, landscapeLeft finds 90 and rotates, while
// portraitUpsideDown finds 0 and does nothing. An orientation missing from the table matches no
// entry.
void EditViewController::followOrientation() {
    OrientationSource::Device device = orientationSource().orientation();
    for (const DeviceRotation& entry : kDeviceRotations)
        if (entry.device == device && entry.rotation != mSubviewRotation) rotateSubviews(entry.rotation);
}

void EditViewController::rotateSubviews(double rotation) {
    mSubviewRotation = rotation;
    // The crop is kept as fractions of the image and laid out again in the turned view.
    mCrop->saveCrop();
    mCrop->setContentRotation(rotation);
    // The preview covers the same area turned, with its sides swapped: a new drawable size, so a
    // new layout pass and frame.
    mPreview->setContentRotation(rotation);
    mTopBar->setSubviewRotation(rotation);
    mFui->setSubviewRotation(rotation);
    requestRender();
}

// The top-level window can differ from one show to the next, so the filter is moved from the old
// window to the new one. The guarded pointer turns null if the old window has been deleted.
void EditViewController::showEvent(QShowEvent* event) {
    BaseViewController::showEvent(event);
    // Minimising is a state of the top-level window, which the screen watches.
    if (window() != mWatchedWindow) {
        if (mWatchedWindow) mWatchedWindow->removeEventFilter(this);
        mWatchedWindow = window();
        mWatchedWindow->installEventFilter(this);
    }
}

bool EditViewController::eventFilter(QObject* watched, QEvent* event) {
    // The call is queued so that it runs after the closing tool has finished its own work;
    // keepForRecovery() does nothing while a tool still counts as open. The null check covers
    // panels that hide while mFui is being reset.
    if (mFui && (watched == mFui->fuiSub || watched == mFui->fuiSubLarge) && event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(this, &EditViewController::keepForRecovery, Qt::QueuedConnection);
    // This event also comes for maximising and full screen. Those end in
    // applicationWillEnterForeground(), which returns at once when the screen is already running.
    if (watched == mWatchedWindow && event->type() == QEvent::WindowStateChange && !mFinished) {
        if (mWatchedWindow->isMinimized())
            applicationDidEnterBackground();
        else
            applicationWillEnterForeground();
    }
    return BaseViewController::eventFilter(watched, event);
}

// Second half of the start handshake: it renders only if the image is already there, otherwise
// imageLoaded() does. A layout that arrives while the paused snapshot is shown is ignored, as
// there is no renderer to draw for.
void EditViewController::layoutDone() {
    if (mPreview->hasPausedLayer() && mIsBackground) return;
    mIsLayoutDone = true;
    if (mIsImageLoaded) startRendering();
    if (mCrop->isCropping()) {
        mCrop->restoreCrop();
        edit::Zoom crop{Crop::zoomScale(mPreview->viewSize().height), 0, 0};
        mPreview->setZoom(crop);
        mEngine->setZoom(crop.scale, 0, 0);
    }
    // A new size puts the divider back in the middle, and splitChanged() passes that to the
    // engine.
    if (mSplit != ZrViewMode::plain) {
        mPreview->setSplitValue(0.5);
        splitChanged();
    }
}

// Loads the photo afresh on each start, so both handshake flags are cleared first. Calls while
// already running or after the screen has finished do nothing.
void EditViewController::applicationWillEnterForeground() {
    if (!mIsBackground || mFinished) return;
    busyOn();
    mIsReady = false;
    mIsLayoutDone = false;
    mIsImageLoaded = false;
    // On failure mIsBackground stays true, so no loop is started and later code treats the screen
    // as paused. The screen stays busy until the message is answered.
    if (!mGpu->attach()) {
        errorLog(kLogSource, "No renderer for the preview");
        showDlgMessage(qtTrId("msg_err_file_open"), [this] {
            busyOff();
            emit leave();
        });
        return;
    }
    mIsBackground = false;
    mRenderLooper->start();
    // The queue runs this before the screen can go (teardown waits on it); the posted result
    // dies with the screen.
    std::shared_ptr<Engine> engine = mEngine;
    std::string path = QFile::encodeName(mPath).toStdString();
    QString input = mPath;
    // The recovery path is worked out on the first load only; later starts reuse it, which avoids
    // hashing the photo again.
    bool needsRecoveryPath = mRecoveryPath.isEmpty();
    Bg::queue().async([this, engine, path, input, needsRecoveryPath, known = mInputFingerprint] {
        bool ok = engine->loadImage(path);
        QString recovery;
        if (ok && needsRecoveryPath) {
            QString fingerprint = known.isEmpty() ? photoFingerprint(input) : known;
            if (!fingerprint.isEmpty()) {
                // For example /tmp/a/input.jpg with a fingerprint starting 0123456789abcdef gives
                // /tmp/a/input-0123456789abcdef.recipe.json. The content in the name keeps another
                // photo's edit from being offered for this one.
                QFileInfo info(input);
                recovery = info.absolutePath() + "/" + info.completeBaseName() + "-" + fingerprint.left(16) +
                           ".recipe.json";
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, ok, recovery] {
                // Busy is released before the background check, so a load that ends after a pause
                // still balances its busyOn(). The result itself is dropped, since the next start
                // loads again.
                busyOff();
                if (!recovery.isEmpty()) mRecoveryPath = recovery;
                if (mIsBackground) return;
                imageLoaded(ok);
            },
            Qt::QueuedConnection);
    });
    // A preview that is visible and already has a size may get no resize after a return from
    // pause, so the layout half of the handshake is posted by hand.
    if (isVisible() && mPreview->width() > 0) QMetaObject::invokeMethod(this, &EditViewController::layoutDone, Qt::QueuedConnection);
}

void EditViewController::imageLoaded(bool ok) {
    // The posted result has just released the busy state, so it is taken again until the message
    // is answered.
    if (!ok) {
        busyOn();
        errorLog(kLogSource, "Cannot open " + QFile::encodeName(mPath).toStdString());
        showDlgMessage(qtTrId("msg_err_file_open"), [this] {
            busyOff();
            emit leave();
        });
        return;
    }
    mIsImageLoaded = true;
    double aspect = mEngine->getImageAspect();
    if (aspect > 0) mPreview->setImageAspect(aspect);
    if (mIsLayoutDone) startRendering();
    // Cleared after use because this method runs again after each pause, while the engine's
    // filters are still there; pushing twice would double the edit.
    if (!mStartSteps.empty()) {
        applyRecipe(mStartSteps);
        mStartSteps.clear();
    }
    offerRecovery();
}

// Asks at most once per screen. The flag is set even when no file exists, because
// keepForRecovery() writes nothing before it is set and so cannot overwrite an old edit that has
// not yet been offered.
void EditViewController::offerRecovery() {
    if (mRecoveryChecked || mRecoveryPath.isEmpty()) return;
    mRecoveryChecked = true;
    // Only a file below 1 << 20, that is 1,048,576 bytes, is read into memory. A larger one, or
    // one that cannot be opened, becomes a failed parse and is removed like a malformed recipe.
    QFile file(mRecoveryPath);
    if (!file.exists()) return;
    // A hostile or damaged file is refused like any recipe and never half applied.
    ZrRecipeParse parsed = file.open(QIODevice::ReadOnly) && file.size() < (1 << 20)
                               ? parseRecipe(file.readAll().toStdString())
                               : ZrRecipeParse{{}, "unreadable"};
    if (!parsed.ok() || parsed.steps.empty() || !checkRecipeSteps(parsed.steps).empty() || mEngine->count() > 0 ||
        mDlg) {
        QFile::remove(mRecoveryPath);
        return;
    }
    std::vector<ZrRecipeStep> steps = parsed.steps;
    busyOn();
    mDlg = DlgAsk::show(this, this, qtTrId("msg_restore"), [this, steps](bool yes) {
        busyOff();
        if (!yes) {
            QFile::remove(mRecoveryPath);
            return;
        }
        applyRecipe(steps);
    });
}

// The engine's filter count tells whether a push was taken: unchanged means refused. The rest is
// then dropped, since later steps were made on top of the refused one.
void EditViewController::applyRecipe(const std::vector<ZrRecipeStep>& steps) {
    for (const ZrRecipeStep& step : steps) {
        int before = mEngine->count();
        mEngine->push(step.filter, step.args);
        if (mEngine->count() == before) {
            errorLog(kLogSource, "Cannot restore filter " + step.filter);
            break;
        }
    }
    // Takes the stack as it really is now, so that recovery writes again only when the user
    // changes it.
    mKeptSteps = mEngine->getRecipe();
    requestRender();
}

// Called after each shown frame and each closed tool, so the usual case must end early at the
// comparison with the last kept steps. While a tool is open its filter is still provisional and is
// not kept.
void EditViewController::keepForRecovery() {
    if (mRecoveryPath.isEmpty() || !mRecoveryChecked || mFui->openTool() >= 0 || mDlg) return;
    std::vector<ZrRecipeStep> steps = mEngine->getRecipe();
    if (steps == mKeptSteps) return;
    // Noted before the write, so a failing disk logs once per changed stack and not at each frame.
    mKeptSteps = steps;
    if (steps.empty()) {
        QFile::remove(mRecoveryPath);
        return;
    }
    // The text goes to a temporary file that replaces the old one only at commit(), so dying in
    // the middle of a write leaves the previous recipe whole.
    QSaveFile file(mRecoveryPath);
    QByteArray text = QByteArray::fromStdString(serializeRecipe(steps));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        errorLog(kLogSource, "Cannot keep the edit in " + QFile::encodeName(mRecoveryPath).toStdString());
}

// Renders on the queue and reads the output's shape there, right after the frame. The aspect is
// left alone during a crop, because the crop rectangle is laid out against the aspect set when it
// began.
void EditViewController::startRendering() {
    std::shared_ptr<Engine> engine = mEngine;
    Bg::queue().async([this, engine] {
        engine->render();
        double aspect = engine->getLastOutputAspect();
        double width = engine->getLastOutputSize().width;
        QMetaObject::invokeMethod(
            this,
            [this, aspect, width] {
                if (mIsBackground) return;
                if (aspect > 0 && !mCrop->isCropping()) mPreview->setImageAspect(aspect);
                mPreview->setImagePixelWidth(width);
            },
            Qt::QueuedConnection);
    });
}

void EditViewController::onFrameShown() {
    keepForRecovery();
    // A crop or rotation changes the output's shape; zoom limits and the divider follow it.
    ZrSize output = mEngine->getLastOutputSize();
    // A 3000 by 2000 output gives 1.5. The comparison avoids setting the same aspect at each
    // frame.
    if (!mCrop->isCropping() && output.width > 0 && output.height > 0) {
        double aspect = static_cast<double>(output.width) / output.height;
        if (aspect != mPreview->imageAspect()) mPreview->setImageAspect(aspect);
        mPreview->setImagePixelWidth(output.width);
    }
    // From here on it runs once per start: the snapshot is taken away only when a live frame is
    // there to replace it.
    if (mIsReady || mIsBackground) return;
    mIsReady = true;
    mPreview->removePausedLayer();
    emit firstFrameShown();
}

void EditViewController::applicationDidEnterBackground() { pause(); }

// The flag goes first so that results already posted are dropped, then the loop stops, and only
// then is the renderer released that it draws with. The snapshot may be absent, and then no paused
// layer is shown.
void EditViewController::pause() {
    if (mIsBackground) return;
    mIsBackground = true;
    mIsReady = false;
    mRenderLooper->stop();
    std::optional<ZrImage> snapshot = mGpu->detachWithSnapshot();
    if (snapshot) mPreview->addPausedLayer(toQImage(*snapshot));
}

void EditViewController::resume() { applicationWillEnterForeground(); }

// The order matters: mFinished blocks a restart, the loop and queue come to rest, and the tools go
// while the engine they point to still lives. The files are deleted last, when no queued load can
// be reading them.
void EditViewController::teardown() {
    mFinished = true;
    if (mWatchedWindow) mWatchedWindow->removeEventFilter(this);
    mRenderLooper->stop();
    // Also waits for a load or save still on the queue.
    mGpu->detach();
    mIsBackground = true;
    mFui.reset();
    // An orderly close leaves no recipe behind, which is why finding one later means that the
    // application died.
    if (!mRecoveryPath.isEmpty()) QFile::remove(mRecoveryPath);
    QFile input(mPath);
    if (!mPath.isEmpty() && input.exists() && !input.remove())
        errorLog(kLogSource, "Unable to delete file " + QFile::encodeName(mPath).toStdString() + " " +
                                 input.errorString().toStdString());
}

void EditViewController::requestRender() { mRenderLooper->requestRender(); }

void EditViewController::splitChanged() {
    mEngine->setView(mPreview->viewMode(), mPreview->splitValue());
    requestRender();
}

void EditViewController::sendZoom(const edit::Zoom& zoom) { mEngine->setZoom(zoom.scale, zoom.panx, zoom.pany); }

void EditViewController::zoomChanged(const edit::Zoom& zoom) {
    sendZoom(zoom);
    requestRender();
}

// The animation's steps go through zoomChanged(), so the engine follows each of them and draws
// again.
void EditViewController::zoomEnded() {
    mZoomAnimator.zoomBack(*mPreview, [this](const edit::Zoom& zoom) { zoomChanged(zoom); });
}

// Each press moves one step on: plain, left and right, top and bottom, then plain. The preview's
// gestures are removed on the first step and come back in splitOff().
void EditViewController::onSplit() {
    if (mCrop->isCropping()) return;
    switch (mSplit) {
    case ZrViewMode::plain:
        mPreview->removeGestureRecognizers();
        mPreview->setSplitValue(0.5);
        mPreview->setViewMode(ZrViewMode::splitLeftRight);
        mSplit = ZrViewMode::splitLeftRight;
        splitChanged();
        break;
    case ZrViewMode::splitLeftRight:
        mPreview->setSplitValue(0.5);
        mPreview->setViewMode(ZrViewMode::splitTopBottom);
        mSplit = ZrViewMode::splitTopBottom;
        splitChanged();
        break;
    case ZrViewMode::splitTopBottom:
    case ZrViewMode::rotation:  // the rotation tool's view, never a step of the split
        splitOff();
        requestRender();
        break;
    }
    mTopBar->showSplit(mSplit != ZrViewMode::plain);
}

// Does not ask for a frame; callers have to do that once their own changes are complete.
void EditViewController::splitOff() {
    mPreview->setViewMode(ZrViewMode::plain);
    mPreview->addGestureRecognizers();
    mEngine->setView(ZrViewMode::plain);
    mSplit = ZrViewMode::plain;
    mTopBar->showSplit(false);
}

// mSplit stays untouched while the original is shown, so letting go can return to the comparison
// that was on before.
void EditViewController::showOriginal(bool on) {
    if (on == mShowingOriginal || mCrop->isCropping()) return;
    mShowingOriginal = on;
    if (on) {
        // The comparison with the divider past the right edge: all of the view is "before".
        mEngine->setView(ZrViewMode::splitLeftRight, 2.0);
    } else if (mSplit == ZrViewMode::plain) {
        mEngine->setView(ZrViewMode::plain);
    } else {
        mEngine->setView(mPreview->viewMode(), mPreview->splitValue());
    }
    requestRender();
}

// An open tool is withdrawn first, and if that lowers the count it was the undo. With two filters
// and a third from the open tool, 3 falls to 2 and nothing more is popped; if the tool had added
// none, the count stays 2 and the pop leaves 1.
void EditViewController::onUndo() {
    int before = mEngine->count();
    if (FuiWidget* widget = mFui->openWidgetView()) widget->controlDone(false);
    bool widgetWasOpen = mFui->closeWidget() >= 0;
    if (mEngine->count() < before) {
        requestRender();
        return;
    }
    std::shared_ptr<Engine> engine = mEngine;
    Bg::queue().async([this, engine, widgetWasOpen] {
        bool popped = engine->pop();
        QMetaObject::invokeMethod(
            this,
            [this, popped, widgetWasOpen] {
                if (popped)
                    requestRender();
                else if (!widgetWasOpen)
                    mHint->showText(qtTrId("msg_undo"));
            },
            Qt::QueuedConnection);
    });
}

void EditViewController::onBack() {
    if (mDlg) return;
    if (mEngine->count() <= 0) {
        emit leave();
        return;
    }
    busyOn();
    mDlg = DlgAsk::show(this, this, qtTrId("msg_quit"), [this](bool yes) {
        busyOff();
        if (yes) emit leave();
    });
}

void EditViewController::goBack() { onBack(); }

// The split must end first: splitOff() adds the gestures again, and the crop branch then removes
// them. startCrop() comes last because it needs the final aspect and zoom.
void EditViewController::showCropView(bool show) {
    if (mSplit != ZrViewMode::plain) splitOff();
    if (!show) {
        mCrop->endCrop();
        mPreview->addGestureRecognizers();
        edit::Zoom fitted;
        mPreview->setZoom(fitted);
        sendZoom(fitted);
        double aspect = mEngine->getLastOutputAspect();
        if (aspect > 0) mPreview->setImageAspect(aspect);
        mPreview->setFocus();
    } else {
        double aspect = mEngine->getLastOutputAspect();
        if (aspect > 0) mPreview->setImageAspect(aspect);
        mPreview->removeGestureRecognizers();
        edit::Zoom crop{Crop::zoomScale(mPreview->viewSize().height), 0, 0};
        mPreview->setZoom(crop);
        sendZoom(crop);
        mCrop->startCrop(mPreview->imageAspect());
    }
    requestRender();
}

// The cast goes by number, so both enums must keep equal values for the same modes.
void EditViewController::setCropMode(FuiCrop::Mode mode) { mCrop->setCropMode(static_cast<Crop::Mode>(mode)); }

FuiCrop::Rect EditViewController::cropArgs() const {
    edit::CropFractions f = mCrop->cropArgs();
    return {f.x, f.y, f.w, f.h};
}

void EditViewController::showFuiTitle(const QString& title) {
    if (mSubviewRotation != 0) return;
    // Places the title a third of a bar above the panel: a panel of 200 and a bar of 50 give 200 +
    // 16 = 216, as 16.5 is cut down.
    mFuiTitle->bottomOffset = mFui->panelHeight() + static_cast<int>(0.33 * Dim::barHeight);
    mFuiTitle->showText(title);
}

void EditViewController::onSave() {
    if (mDlg || mIsBackground) return;
    busyOn();
    mDlg = DlgSaving::show(this, this);
    QString extension = QFileInfo(mPath).suffix();
    saveAs(qtTrId("app_name_condensed") + '.' + extension, extension == QLatin1String("heic"));
}

// The completion may arrive after the screen has gone, so it goes through a guarded pointer. The
// retry passes false for the fallback, so a second failure reaches saveDone() and cannot loop.
void EditViewController::saveAs(const QString& fileName, bool heicFallback) {
    QPointer<EditViewController> self(this);
    mSavePhoto(*mEngine, mSaveFolder, fileName,
                      [self, fileName, heicFallback](bool ok, const QString& path, const QString& error) {
                          if (!self) return;
                          if (!ok && heicFallback) {
                              // Without a working HEIC encoder the photo is kept as a JPEG.
                              self->saveAs(QFileInfo(fileName).completeBaseName() + QStringLiteral(".jpeg"), false);
                              return;
                          }
                          self->saveDone(ok, path, error);
                      });
}

void EditViewController::saveDone(bool ok, const QString& savedPath, const QString& error) {
    busyOff();
    dismissDlg();
    if (ok) {
        mSavedPath = savedPath;
        checkSaved(savedPath);
        return;
    }
    errorLog(kLogSource, "save failed: " + error.toStdString());
    showDlgMessage(qtTrId("msg_err_file_save"), {});
}

// Reads the file back on the queue and compares it with the metadata and size of the engine's last
// output. The screen is busy meanwhile, so the edit stays as saved.
void EditViewController::checkSaved(const QString& savedPath) {
    busyOn();
    std::shared_ptr<Engine> engine = mEngine;
    std::string file = QFile::encodeName(savedPath).toStdString();
    Bg::queue().async([this, engine, file, savedPath] {
        ZrSize size = engine->getLastOutputSize();
        ZrSaveCheckReport report = checkSavedImage(file, engine->getMetadata(), size.width, size.height);
        QMetaObject::invokeMethod(
            this,
            [this, report, savedPath] {
                busyOff();
                // Pausing and setting mFinished come before the signal, so a later window change
                // cannot restart the screen once the receiver has moved on.
                auto leave = [this, savedPath] {
                    pause();
                    mFinished = true;
                    emit saved(savedPath);
                };
                if (report.passed()) {
                    leave();
                    return;
                }
                // Saved, but not everything of the original could be kept: say what, then go on.
                errorLog(kLogSource, "save check: " + report.text());
                QString lines;
                for (const ZrSaveCheckItem& item : report.items)
                    if (!item.passed)
                        lines += '\n' + QString::fromStdString(item.name) + ": " + QString::fromStdString(item.text);
                showDlgMessage(qtTrId("msg_save_check") + lines, leave);
            },
            Qt::QueuedConnection);
    });
}

void EditViewController::showDlgMessage(const QString& text, std::function<void()> completion) {
    dismissDlg();
    mDlg = DlgMessage::show(this, this, text, std::move(completion));
}

// The pointer is cleared before hiding, so code that runs during the hide sees no dialog. Deletion
// is deferred because the call can come from the dialog's own handler.
void EditViewController::dismissDlg() {
    if (!mDlg) return;
    Dlg* shown = mDlg;
    mDlg = nullptr;
    shown->hide();
    shown->deleteLater();
    mPreview->setFocus();
}

// Blocks the GUI thread until the queue has answered. While paused there is no renderer, so the
// recipe is read without a frame.
bool EditViewController::exportRecipe(const QString& path, QString* error) {
    std::shared_ptr<Engine> engine = mEngine;
    bool live = !mIsBackground;
    // A frame first applies arguments still pending, so the recipe is what the screen shows.
    std::vector<ZrRecipeStep> steps = Bg::queue().sync([engine, live] {
        if (live) engine->render();
        return engine->getRecipe();
    });
    return writeRecipeFile(path, steps, error);
}

void EditViewController::onExportRecipe() {
    if (mDlg || mExportDialog) return;
    mExportDialog = openRecipeDialog(this, mSaveFolder, [this](const QString& chosen) {
        if (!exportRecipe(chosen)) showDlgMessage(qtTrId("msg_err_recipe_export"), {});
    });
}

// Flips only the full-screen bit, so a maximised window is maximised again afterwards.
void EditViewController::toggleFullScreen() {
    QWidget* top = window();
    top->setWindowState(top->windowState() ^ Qt::WindowFullScreen);
}

void EditViewController::keyPressEvent(QKeyEvent* event) {
    // A dialog answers the keys while it is shown, wherever the focus was left.
    if (mDlg) {
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            QApplication::sendEvent(mDlg, event);
        return;
    }
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Backslash) && event->modifiers() == Qt::NoModifier) {
        // Repeats of a held key are swallowed, so they reach neither the zoom keys nor a focused
        // parent.
        if (!event->isAutoRepeat()) showOriginal(true);
        return;
    }
    if (mPreview->handleZoomKey(event)) return;
    // The first Escape leaves full screen; only the next one goes back.
    if (event->key() == Qt::Key_Escape) {
        if (window()->isFullScreen()) {
            toggleFullScreen();
            return;
        }
        onBack();
        return;
    }
    BaseViewController::keyPressEvent(event);
}

// Modifiers are not checked here, unlike on the press: if Ctrl went down in between, the release
// must still bring the edit back. Repeated releases of a held key are passed over, which keeps the
// view from flickering.
void EditViewController::keyReleaseEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Backslash) && !event->isAutoRepeat()) {
        showOriginal(false);
        return;
    }
    BaseViewController::keyReleaseEvent(event);
}
