#pragma once

// The life of one photo in a GPU preview: the engine and its render loop, the preview's GPU
// hand-over, the phase the screen is in, and why the last start failed.
//
//   paused --start()--> loading --first frame on screen--> live --pause()--> paused
//   any --finish()--> finished (for good: the render loop stopped, the GPU released)
//
// A start attaches the GPU, starts the loop and loads the photo on the render queue; the first
// frame is rendered once the photo has loaded and the preview has a size, and from then on the
// render loop serves every frame. A pause takes a snapshot, shows it and releases the GPU; the
// engine keeps its filter stack, and the next start loads the photo again. A load result that
// comes back after a pause (or after a later start) is dropped. Until the first frame the
// preview says that the photo is loading.
//
// The process has one renderer: a session that starts while another is live or loading takes it
// over, and the other pauses as if its window had gone to the background (isTakenOver tells the
// two pauses apart, so that its screen can take the renderer back when it is used again).
//
// Work handed to the render queue holds the engine, never the session; results come back to the
// GUI thread only while the session lives.

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

class Engine;
class Preview;
class PreviewGpu;
class QLabel;
class RenderLooper;

class PreviewSession : public QObject {
    Q_OBJECT

public:
    enum class Phase { loading, live, paused, finished };

    // path: the photo, read (never written) at every start.
    PreviewSession(Preview& preview, QString path, QObject* parent = nullptr);
    ~PreviewSession() override;

    // From paused: loading. False, with failureReason(), when no renderer can be made.
    bool start();
    // From loading or live: paused, with a snapshot of the current result on the preview.
    void pause();
    // Stops for good; waits for what the render queue still runs for this engine.
    void finish();
    void requestRender();

    Phase phase() const { return mPhase; }
    bool isLive() const { return mPhase == Phase::live; }
    // Paused because another session took the renderer.
    bool isTakenOver() const { return mPhase == Phase::paused && mTakenOver; }
    // Why the last start or load failed, in the renderer's or the decoder's words.
    const QString& failureReason() const { return mFailureReason; }
    const QString& path() const { return mPath; }
    Engine& engine() const { return *mEngine; }
    const std::shared_ptr<Engine>& sharedEngine() const { return mEngine; }

signals:
    // The photo of this start has loaded; the first frame follows.
    void loaded();
    // The photo of this start could not be loaded; reason as failureReason().
    void loadFailed(const QString& reason);
    // The first live frame after a start is on screen.
    void firstFrameShown();

public:
    // The colours of the loaded photo and of the display the preview is on (empty: sRGB).
    const std::vector<uint8_t>& photoProfile() const { return mPhotoProfile; }
    const std::vector<uint8_t>& displayProfile() const { return mDisplayProfile; }
    // Reads the display's profile again and gives the preview the conversion to it (made off the
    // GUI thread); runs at every load and when the window moves to another screen.
    void updateColorConversion();

signals:
    // The preview's colour conversion is in place for the current photo and display.
    void colorConversionReady();

private:
    void imageLoaded(bool ok, const QString& reason, std::vector<uint8_t> photoProfile);
    void renderFirstFrame();
    void onPreviewResized();
    void onFrameShown();
    bool previewHasSize() const;
    void showLoading(bool loading);

    Preview& mPreview;
    QString mPath;
    std::shared_ptr<Engine> mEngine;
    std::unique_ptr<RenderLooper> mRenderLooper;
    std::unique_ptr<PreviewGpu> mGpu;
    QLabel* mLoading = nullptr;
    Phase mPhase = Phase::paused;
    // Counts the starts, so that the result of an earlier start's load is known as stale.
    uint64_t mStart = 0;
    // The photo of the current start is in the engine; the first frame waits for a size.
    bool mPhotoLoaded = false;
    bool mTakenOver = false;
    QString mFailureReason;
    std::vector<uint8_t> mPhotoProfile;
    std::vector<uint8_t> mDisplayProfile;
    // Counts the conversions asked for, so that only the newest one's table is taken.
    uint64_t mColorRequest = 0;
};
