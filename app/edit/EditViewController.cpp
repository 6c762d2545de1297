#include "app/edit/EditViewController.h"

#include <utility>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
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
#include "app/base/Touchable.h"
#include "app/edit/CropOverlay.h"
#include "app/edit/RecipeFile.h"
#include "app/fui/Fui.h"
#include "app/fui/FuiPanel.h"
#include "app/fui/FuiTranslations.h"
#include "app/fui/FuiWidget.h"
#include "engine/api/Engine.h"
#include "engine/api/ZrRecipe.h"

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

EditViewController::EditViewController(QString path, QString saveFolder, SavePhoto savePhoto, EditStart editStart,
                                       QWidget* parent)
    : BaseViewController(parent),
      mFuiTranslator(installFuiTranslations()),
      mStart(std::move(editStart)),
      mSaving(std::move(savePhoto), std::move(saveFolder), mStart.originalFileName(path)) {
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

    mPreviewBackground = new QWidget(this);
    mPreviewBackground->setAutoFillBackground(true);
    QPalette backdrop = mPreviewBackground->palette();
    backdrop.setColor(QPalette::Window, Color::background.qcolor());
    mPreviewBackground->setPalette(backdrop);

    mPreview = new Preview(this, this);
    mSession = new PreviewSession(*mPreview, std::move(path), this);
    connect(mSession, &PreviewSession::loaded, this, &EditViewController::imageLoaded);
    connect(mSession, &PreviewSession::loadFailed, this, &EditViewController::imageFailed);
    connect(mSession, &PreviewSession::firstFrameShown, this, &EditViewController::startRendering);
    if (mStart.origin) {
        std::shared_ptr<Engine> engine = mSession->sharedEngine();
        Bg::queue().async([engine, origin = mStart.origin] { engine->setEditOrigin(origin); });
    }
    mPreview->setAccessibleName(qtTrId("a11y_photo"));
    mPreview->setToolTip(qtTrId("tip_photo"));
    mCrop = new CropOverlay(mPreview);
    connect(mPreview, &Preview::frameShown, this, &EditViewController::onFrameShown);
    connect(mPreview, &Preview::resized, this, &EditViewController::layoutDone);
    mTopBar = new EditTopBar(this, this);
    mFui = std::make_unique<Fui>(this, &engine(), this);
    // A tool's panels hide when it closes: the moment its edit is accepted or withdrawn.
    mFui->fuiSub->installEventFilter(this);
    mFui->fuiSubLarge->installEventFilter(this);
    mHint = new DlgHint(this);
    mFuiTitle = new DlgFuiTitle(this);

    setupBusyOverlay(0, 0);
    engine().setWinBgColor(kWinBgColor, kMaskColor);
    installShortcuts();
    layoutScreen();
    mPreview->setFocus();
    start();
}

// The teardown has to run while the members still exist, because it stops the loop, waits for the
// queue and uses the paths.
EditViewController::~EditViewController() { teardown(); }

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
    add(QKeySequence(Qt::CTRL | Qt::Key_W), &EditViewController::onBack);
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &EditViewController::onRedo);
    add(QKeySequence(Qt::CTRL | Qt::Key_Y), &EditViewController::onRedo);
    add(QKeySequence(Qt::CTRL | Qt::Key_H), &EditViewController::onHistory);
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
    mCrop->saveCrop();
    if (!mCrop->isCropping()) {
        edit::Zoom fitted;
        mPreview->setZoom(fitted);
        engine().setZoom(fitted.scale, fitted.panx, fitted.pany);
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
    if (mFui && (watched == mFui->fuiSub || watched == mFui->fuiSubLarge) && event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(this, &EditViewController::keepForRecovery, Qt::QueuedConnection);
    // A window whose renderer another window took takes it back when the user turns to it.
    if (watched == mWatchedWindow && event->type() == QEvent::WindowActivate && mSession->isTakenOver()) start();
    if (watched == mWatchedWindow && event->type() == QEvent::WindowStateChange) {
        if (mWatchedWindow->isMinimized())
            applicationDidEnterBackground();
        else
            applicationWillEnterForeground();
    }
    return BaseViewController::eventFilter(watched, event);
}

void EditViewController::layoutDone() {
    if (isPaused()) return;
    if (mCrop->isCropping()) {
        mCrop->restoreCrop();
        edit::Zoom crop{Crop::zoomScale(mPreview->viewSize().height), 0, 0};
        mPreview->setZoom(crop);
        engine().setZoom(crop.scale, 0, 0);
    }
    if (mSplit != ZrViewMode::plain) {
        mPreview->setSplitValue(0.5);
        splitChanged();
    }
}

void EditViewController::applicationWillEnterForeground() { start(); }

void EditViewController::start() {
    if (mSession->phase() != PreviewSession::Phase::paused) return;
    busyOn();
    if (!mSession->start()) {
        errorLog(kLogSource, "No renderer for the preview: " + mSession->failureReason().toStdString());
        showDlgMessage(qtTrId("msg_err_file_open"), [this] {
            busyOff();
            emit leave();
        });
    }
}

void EditViewController::imageFailed(const QString& reason) {
    busyOn();
    errorLog(kLogSource, "Cannot open " + QFile::encodeName(path()).toStdString() +
                             (reason.isEmpty() ? std::string() : ": " + reason.toStdString()));
    QString text = qtTrId("msg_err_file_open");
    if (!reason.isEmpty()) text += "\n" + reason;
    showDlgMessage(text, [this] {
        busyOff();
        emit leave();
    });
    emit loadFailed(reason);
}

void EditViewController::imageLoaded() {
    busyOff();
    if (mRecoveryOffer != RecoveryOffer::pending) return;
    mRecoveryOffer = RecoveryOffer::shown;
    // The photo's fingerprint reads the whole file, and the kept edit is read: on the render
    // queue, after the load.
    QString photo = path();
    QString known = mStart.origin ? QString::fromStdString(mStart.origin->sha256) : QString();
    QPointer<EditViewController> self(this);
    Bg::queue().async([photo, known, self] {
        QString reason;
        QString recovery = EditRecovery::pathFor(known.isEmpty() ? photoFingerprint(photo) : known, &reason);
        if (recovery.isEmpty()) errorLog(kLogSource, "No crash recovery: " + reason.toStdString());
        EditRecovery::Found found = EditRecovery::read(recovery);
        QMetaObject::invokeMethod(
            qApp,
            [self, recovery, found = std::move(found)] {
                if (self) self->offerRecovery(recovery, found);
            },
            Qt::QueuedConnection);
    });
}

void EditViewController::offerRecovery(const QString& recoveryPath, const EditRecovery::Found& found) {
    mRecovery = EditRecovery(recoveryPath);
    if (!found.refused.isEmpty()) errorLog(kLogSource, "Kept edit refused: " + found.refused.toStdString());
    // Nothing may have been pushed yet: the start's filters wait for the answer.
    if (found.steps.empty() || engine().count() > 0 || mDlg) {
        if (!found.refused.isEmpty() || !found.steps.empty()) mRecovery.forget();
        pushStartSteps();
        return;
    }
    std::vector<ZrRecipeStep> steps = found.steps;
    busyOn();
    mDlg = DlgAsk::show(this, this, qtTrId("msg_restore"), [this, steps](bool yes) {
        busyOff();
        if (!yes) {
            mRecovery.forget();
            pushStartSteps();
            return;
        }
        // The kept edit already holds the start's filters, with what followed them.
        applyRecipe(steps);
        mRecoveryOffer = RecoveryOffer::settled;
    });
}

void EditViewController::pushStartSteps() {
    if (!mStart.steps.empty()) applyRecipe(mStart.steps);
    mStart.steps.clear();
    mRecoveryOffer = RecoveryOffer::settled;
}

void EditViewController::applyRecipe(const std::vector<ZrRecipeStep>& steps) {
    for (const ZrRecipeStep& step : steps) {
        int before = engine().count();
        engine().push(step.filter, step.args);
        if (engine().count() == before) {
            errorLog(kLogSource, "Cannot restore filter " + step.filter);
            break;
        }
    }
    mRecovery.keptAlready(engine().getRecipe());
    requestRender();
}

void EditViewController::keepForRecovery() {
    if (mFui->openTool() < 0) mHistory.follow(engine().getRecipe());
    if (mRecoveryOffer != RecoveryOffer::settled || mFui->openTool() >= 0 || mDlg) return;
    mRecovery.keep(engine().getRecipe());
}

void EditViewController::startRendering() {
    emit firstFrameShown();
    if (std::exchange(mSaveWhenLive, false)) onSave();
}

void EditViewController::onFrameShown() {
    keepForRecovery();
    // A crop or rotation changes the output's shape; zoom limits and the divider follow it.
    ZrSize output = engine().getLastOutputSize();
    if (!mCrop->isCropping() && output.width > 0 && output.height > 0) {
        double aspect = static_cast<double>(output.width) / output.height;
        if (aspect != mPreview->imageAspect()) mPreview->setImageAspect(aspect);
        mPreview->setImagePixelWidth(output.width);
    }
}

void EditViewController::applicationDidEnterBackground() { pause(); }

void EditViewController::pause() {
    // A load still running is dropped with its busy overlay; the next start loads again.
    if (mSession->phase() == PreviewSession::Phase::loading && !mDlg) busyOff();
    mSession->pause();
}

void EditViewController::resume() { start(); }

void EditViewController::teardown() {
    if (mWatchedWindow) mWatchedWindow->removeEventFilter(this);
    mSession->finish();
    mFui.reset();
    if (!mKeepEditAtEnd) mRecovery.forget();
    // Letting go of the input copy's folder removes the copy.
    mStart = EditStart{};
}

void EditViewController::requestRender() { mSession->requestRender(); }

void EditViewController::splitChanged() {
    engine().setView(mPreview->viewMode(), mPreview->splitValue());
    requestRender();
}

void EditViewController::sendZoom(const edit::Zoom& zoom) { engine().setZoom(zoom.scale, zoom.panx, zoom.pany); }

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

void EditViewController::splitOff() {
    mPreview->setViewMode(ZrViewMode::plain);
    mPreview->addGestureRecognizers();
    engine().setView(ZrViewMode::plain);
    mSplit = ZrViewMode::plain;
    mTopBar->showSplit(false);
}

void EditViewController::showOriginal(bool on) {
    if (on == mShowingOriginal || mCrop->isCropping()) return;
    mShowingOriginal = on;
    if (on) {
        // The comparison with the divider past the right edge: all of the view is "before".
        engine().setView(ZrViewMode::splitLeftRight, 2.0);
    } else if (mSplit == ZrViewMode::plain) {
        engine().setView(ZrViewMode::plain);
    } else {
        engine().setView(mPreview->viewMode(), mPreview->splitValue());
    }
    requestRender();
}

void EditViewController::onUndo() {
    int before = engine().count();
    // A tool without a menu closes itself when its control is withdrawn, so whether one was
    // open is known only before.
    bool widgetWasOpen = mFui->openTool() >= 0;
    if (FuiWidget* widget = mFui->openWidgetView()) widget->controlDone(false);
    mFui->closeWidget();
    if (engine().count() < before) {
        requestRender();
        return;
    }
    std::shared_ptr<Engine> engine = mSession->sharedEngine();
    QPointer<EditViewController> self(this);
    Bg::queue().async([engine, self, widgetWasOpen] {
        bool popped = engine->pop();
        QMetaObject::invokeMethod(
            qApp,
            [self, popped, widgetWasOpen] {
                if (!self) return;
                if (popped) {
                    self->mHistory.follow(self->engine().getRecipe());
                    self->requestRender();
                }
                else if (!widgetWasOpen)
                    self->mHint->showText(qtTrId("msg_undo"));
            },
            Qt::QueuedConnection);
    });
}

bool EditViewController::settleHistory() {
    if (mDlg) return false;
    // Redo and jumps leave the open tool as undo does.
    if (mFui->openTool() >= 0) mFui->answerTool(false);
    if (mFui->openTool() >= 0) return false;
    std::shared_ptr<Engine> engine = mSession->sharedEngine();
    // Behind the undo's pop on the render queue.
    mHistory.follow(Bg::queue().sync([engine] { return engine->getRecipe(); }));
    return true;
}

void EditViewController::onRedo() {
    if (!settleHistory()) return;
    const ZrRecipeStep* next = mHistory.redoStep();
    if (!next) return;
    ZrRecipeStep step = *next;
    engine().push(step.filter, step.args);
    mHistory.follow(engine().getRecipe());
    requestRender();
}

void EditViewController::jumpToStep(size_t position) {
    if (!settleHistory() || position > mHistory.steps().size()) return;
    size_t pops = mHistory.position() > position ? mHistory.position() - position : 0;
    if (pops > 0) {
        std::shared_ptr<Engine> engine = mSession->sharedEngine();
        Bg::queue().sync([engine, pops] {
            for (size_t i = 0; i < pops; ++i) engine->pop();
        });
    }
    // Forward: the later steps are pushed again, each a filter of its own.
    while (mHistory.position() < position) {
        ZrRecipeStep step = *mHistory.redoStep();
        int before = engine().count();
        engine().push(step.filter, step.args);
        if (engine().count() == before) break;
        mHistory.follow(engine().getRecipe());
    }
    mHistory.follow(engine().getRecipe());
    requestRender();
}

void EditViewController::onHistory() {
    if (mHistoryMenu || !settleHistory()) return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(qtTrId("a11y_history"));
    const std::vector<ZrRecipeStep>& steps = mHistory.steps();
    double aspect = engine().getImageAspect();
    for (size_t position = 0; position <= steps.size(); ++position) {
        QString label = position == 0 ? qtTrId("history_original") : stepLabel(steps, position - 1, aspect);
        QAction* action = menu->addAction(label);
        action->setCheckable(true);
        action->setChecked(position == mHistory.position());
        connect(action, &QAction::triggered, this, [this, position] { jumpToStep(position); });
        if (position == mHistory.position()) menu->setActiveAction(action);
    }
    mHistoryMenu = menu;
    QWidget* undo = mTopBar->undoButton();
    menu->popup(undo->mapToGlobal(QPoint(0, undo->height())), menu->activeAction());
}

bool EditViewController::hasUnsavedEdits() const { return engine().count() > 0; }

void EditViewController::askToLeave(std::function<void(bool yes)> answered) {
    if (mDlg) {
        answered(false);
        return;
    }
    if (!hasUnsavedEdits()) {
        answered(true);
        return;
    }
    busyOn();
    mDlg = DlgAsk::show(this, this, qtTrId("msg_quit"), [this, answered = std::move(answered)](bool yes) {
        busyOff();
        answered(yes);
    });
}

void EditViewController::onBack() {
    if (mDlg) return;
    askToLeave([this](bool yes) {
        if (yes) emit leave();
    });
}

void EditViewController::goBack() { onBack(); }

void EditViewController::showCropView(bool show) {
    if (mSplit != ZrViewMode::plain) splitOff();
    if (!show) {
        mCrop->endCrop();
        mPreview->addGestureRecognizers();
        edit::Zoom fitted;
        mPreview->setZoom(fitted);
        sendZoom(fitted);
        double aspect = engine().getLastOutputAspect();
        if (aspect > 0) mPreview->setImageAspect(aspect);
        mPreview->setFocus();
    } else {
        double aspect = engine().getLastOutputAspect();
        if (aspect > 0) mPreview->setImageAspect(aspect);
        mPreview->removeGestureRecognizers();
        edit::Zoom crop{Crop::zoomScale(mPreview->viewSize().height), 0, 0};
        mPreview->setZoom(crop);
        sendZoom(crop);
        mCrop->startCrop(mPreview->imageAspect(), engine().getLastOutputSize());
    }
    requestRender();
}

void EditViewController::showPhotoGrid(bool show) { mCrop->showPhotoGrid(show, mPreview->imageAspect()); }

std::optional<FuiDelegate::ColorProfiles> EditViewController::thumbnailColors() const {
    if (!mPreview->colorLut()) return std::nullopt;
    return ColorProfiles{mSession->photoProfile(), mSession->displayProfile()};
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
    if (mDlg) return;
    if (mSession->isTakenOver()) {
        // The save reads the result back on the GPU: the renderer first, then the save.
        start();
        mSaveWhenLive = true;
        return;
    }
    if (!mSession->isLive()) return;
    busyOn();
    mDlg = DlgSaving::show(this, this);
    mSaving.save(mSession->sharedEngine(), QFileInfo(path()).suffix(), this,
                 [this](const EditSaving::Outcome& outcome) { saveDone(outcome); });
}

void EditViewController::saveDone(const EditSaving::Outcome& outcome) {
    busyOff();
    dismissDlg();
    if (!outcome.ok) {
        errorLog(kLogSource, "save failed: " + outcome.error.toStdString());
        showDlgMessage(qtTrId("msg_err_file_save"), {});
        return;
    }
    mSavedPath = outcome.path;
    auto leave = [this, file = outcome.path] {
        pause();
        mSession->finish();
        emit saved(file);
    };
    if (outcome.lost.isEmpty()) {
        leave();
        return;
    }
    // Saved, but not everything of the original could be kept: say what, then go on.
    errorLog(kLogSource, "save check: " + outcome.lost.join("; ").toStdString());
    showDlgMessage(qtTrId("msg_save_check") + '\n' + outcome.lost.join('\n'), leave);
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

bool EditViewController::exportRecipe(const QString& path, QString* error) {
    std::shared_ptr<Engine> engine = mSession->sharedEngine();
    bool live = mSession->phase() == PreviewSession::Phase::loading || mSession->isLive();
    // A frame first applies arguments still pending, so the recipe is what the screen shows.
    std::vector<ZrRecipeStep> steps = Bg::queue().sync([engine, live] {
        if (live) engine->render();
        return engine->getRecipe();
    });
    return writeRecipeFile(path, steps, error);
}

void EditViewController::onExportRecipe() {
    if (mDlg || mExportDialog) return;
    mExportDialog = openRecipeDialog(this, mSaving.folder(), [this](const QString& chosen) {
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
        if (!event->isAutoRepeat()) showOriginal(true);
        return;
    }
    if (mPreview->handleZoomKey(event)) return;
    // An open control answers Escape and Enter itself; these reach the screen on a tool's menu.
    bool onTool = mFui->openTool() >= 0;
    if (onTool && event->key() == Qt::Key_Escape) {
        mFui->answerTool(false);
        return;
    }
    if (onTool && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mFui->toolOkButton()) {
        mFui->answerTool(true);
        return;
    }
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
