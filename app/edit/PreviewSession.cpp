#include "app/edit/PreviewSession.h"

#include <optional>
#include <string>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QWindow>

#include "app/base/Bg.h"
#include "app/base/DisplayProfile.h"
#include "app/base/QtImage.h"
#include "app/edit/Preview.h"
#include "app/edit/PreviewGpu.h"
#include "app/edit/PreviewTexts.h"
#include "engine/api/Engine.h"
#include "engine/api/RenderLooper.h"
#include "engine/io/ZrColorProfile.h"

namespace {

// Runs on the GUI thread later, unless the session has gone by then.
template <typename Function>
void postToSession(const QPointer<PreviewSession>& session, Function function) {
    QMetaObject::invokeMethod(
        qApp,
        [session, function = std::move(function)]() mutable {
            if (session) function(*session);
        },
        Qt::QueuedConnection);
}

}  // namespace

PreviewSession::PreviewSession(Preview& preview, QString path, QObject* parent)
    : QObject(parent),
      mPreview(preview),
      mPath(std::move(path)),
      mEngine(std::make_shared<Engine>()),
      mRenderLooper(std::make_unique<RenderLooper>(Bg::queue(), mEngine)),
      mGpu(std::make_unique<PreviewGpu>(preview, *mEngine)) {
    mLoading = new QLabel(edit::text(edit::kLoading).arg(QFileInfo(mPath).fileName()), &mPreview);
    mLoading->setObjectName(QStringLiteral("loading"));
    mLoading->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 15px; }"));
    mLoading->hide();
    connect(&mPreview, &Preview::frameShown, this, &PreviewSession::onFrameShown);
    connect(&mPreview, &Preview::resized, this, &PreviewSession::onPreviewResized);
    mGpu->setOnTakenOver([this] {
        pause();
        mTakenOver = true;
    });
}

PreviewSession::~PreviewSession() { finish(); }

bool PreviewSession::start() {
    if (mPhase != Phase::paused) return mPhase != Phase::finished;
    if (!mGpu->attach()) {
        mFailureReason = edit::text(edit::kNoRenderer);
        return false;
    }
    mFailureReason.clear();
    mTakenOver = false;
    mPhase = Phase::loading;
    mPhotoLoaded = false;
    uint64_t start = ++mStart;
    mRenderLooper->start();
    if (!mPreview.hasPausedLayer()) showLoading(true);
    std::shared_ptr<Engine> engine = mEngine;
    std::string path = QFile::encodeName(mPath).toStdString();
    QPointer<PreviewSession> self(this);
    Bg::queue().async([engine, path, self, start] {
        std::string reason;
        bool ok = engine->loadImage(path, kZrLoadMaxSide, &reason);
        std::vector<uint8_t> profile = ok ? ::photoProfile(engine->getMetadata().blocks()) : std::vector<uint8_t>{};
        postToSession(self, [ok, reason, start, profile = std::move(profile)](PreviewSession& session) mutable {
            if (session.mStart != start || session.mPhase != Phase::loading) return;
            session.imageLoaded(ok, QString::fromStdString(reason), std::move(profile));
        });
    });
    return true;
}

void PreviewSession::imageLoaded(bool ok, const QString& reason, std::vector<uint8_t> profile) {
    if (!ok) {
        showLoading(false);
        mFailureReason = reason;
        emit loadFailed(reason);
        return;
    }
    mPhotoLoaded = true;
    mPhotoProfile = std::move(profile);
    if (QWindow* window = mPreview.window()->windowHandle())
        connect(window, &QWindow::screenChanged, this, &PreviewSession::updateColorConversion, Qt::UniqueConnection);
    updateColorConversion();
    double aspect = mEngine->getImageAspect();
    if (aspect > 0) mPreview.setImageAspect(aspect);
    emit loaded();
    if (previewHasSize()) renderFirstFrame();
}

void PreviewSession::updateColorConversion() {
    mDisplayProfile = ::displayProfile(mPreview);
    const uint64_t request = ++mColorRequest;
    if (mPhotoProfile.empty() && mDisplayProfile.empty()) {
        mPreview.setColorLut(nullptr);
        emit colorConversionReady();
        return;
    }
    QPointer<PreviewSession> self(this);
    QThreadPool::globalInstance()->start([self, request, from = mPhotoProfile, to = mDisplayProfile] {
        std::shared_ptr<const ZrColorLut> lut = colorLut(from, to);
        postToSession(self, [request, lut](PreviewSession& session) {
            if (session.mColorRequest != request || session.mPhase == Phase::finished) return;
            session.mPreview.setColorLut(lut);
            emit session.colorConversionReady();
        });
    });
}

bool PreviewSession::previewHasSize() const { return mPreview.isVisible() && mPreview.width() > 0; }

void PreviewSession::renderFirstFrame() {
    std::shared_ptr<Engine> engine = mEngine;
    QPointer<PreviewSession> self(this);
    Bg::queue().async([engine, self] {
        engine->render();
        double width = engine->getLastOutputSize().width;
        postToSession(self, [width](PreviewSession& session) {
            if (session.mPhase == Phase::paused || session.mPhase == Phase::finished) return;
            session.mPreview.setImagePixelWidth(width);
        });
    });
}

void PreviewSession::onPreviewResized() {
    if (mLoading->isVisible()) showLoading(true);
    // The first frame waits for a laid-out preview; a pass before the load's result starts none.
    if (mPhase == Phase::loading && mPhotoLoaded) renderFirstFrame();
}

void PreviewSession::onFrameShown() {
    if (mPhase != Phase::loading || !mPhotoLoaded) return;
    mPhase = Phase::live;
    mPreview.removePausedLayer();
    showLoading(false);
    emit firstFrameShown();
}

void PreviewSession::pause() {
    if (mPhase != Phase::loading && mPhase != Phase::live) return;
    mPhase = Phase::paused;
    showLoading(false);
    mRenderLooper->stop();
    std::optional<ZrImage> snapshot = mGpu->detachWithSnapshot();
    if (!snapshot) return;
    // The snapshot is drawn without the preview's pass, so it is converted here.
    QImage still = toQImage(*snapshot);
    if (mPreview.colorLut()) convertImageColors(still, mPhotoProfile, mDisplayProfile);
    mPreview.addPausedLayer(still);
}

void PreviewSession::finish() {
    if (mPhase == Phase::finished) return;
    mPhase = Phase::finished;
    mRenderLooper->stop();
    // Also waits for a load or a save still on the queue.
    mGpu->detach();
}

void PreviewSession::requestRender() {
    if (mPhase == Phase::loading || mPhase == Phase::live) mRenderLooper->requestRender();
}

void PreviewSession::showLoading(bool loading) {
    mLoading->adjustSize();
    mLoading->move((mPreview.width() - mLoading->width()) / 2, (mPreview.height() - mLoading->height()) / 2);
    mLoading->setVisible(loading);
    if (loading) mLoading->raise();
}
