#pragma once

// Thumbnails for the grid, from three places in turn:
//   1. memory: the most recent images, about three screens of cells (setCapacity);
//   2. the freedesktop cache on disk, read on a small thread pool (fresh entries only);
//   3. helper processes (`tessel --thumbnail-helper`) that decode the photo and write the cache.
// A photo that failed (the decoder refused it, or the helper crashed, hit a limit or hung on it)
// is recorded in the cache's fail folder and answered as failed until its mtime, size or ctime
// changes. A file that cannot be read, or a helper killed from outside, fails for a while only
// (setRetryAfter).
//
// Requests are answered with `ready(path)` on the GUI thread; the image is then in memory
// (image()) or the photo has failed (hasFailed()). Visible cells ask with `urgent`, the preheat
// band without; retain() drops queued work outside the band the grid still wants.

#include <deque>
#include <optional>
#include <vector>

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include "app/library/Photo.h"
#include "app/library/ThumbnailStore.h"

class QProcess;

class ThumbnailLoader : public QObject {
    Q_OBJECT

public:
    // helperProgram: the tessel binary; helpers: how many helper processes decode at once.
    ThumbnailLoader(QString helperProgram, int helpers, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    void setFlavor(ThumbnailFlavor flavor);
    ThumbnailFlavor flavor() const { return mFlavor; }
    void setCapacity(int images) { mMemory.setMaxCost(images); }
    // A helper still busy with one photo after this long is ended and the photo recorded as
    // failed (a file on a hung mount, a decoder waiting forever). Default kHelperTimeoutMs.
    void setHelperTimeout(int milliseconds) { mHelperTimeoutMs = milliseconds; }
    static constexpr int kHelperTimeoutMs = 30000;
    // A photo that failed without being to blame (its file could not be read, its helper was
    // killed from outside) is tried again when it is requested this long after. Default
    // kRetryAfterMs.
    void setRetryAfter(int milliseconds) { mRetryAfterMs = milliseconds; }
    static constexpr int kRetryAfterMs = 30000;

    // The image in memory, or none (failed photos too).
    std::optional<QImage> image(const Photo& photo) const;
    bool hasFailed(const Photo& photo) const;
    void request(const Photo& photo, bool urgent);
    // Forgets queued requests for photos outside paths (ones already being decoded finish).
    void retain(const QSet<QString>& paths);

    // Requests not yet answered.
    int outstanding() const { return int(mPending.size() + mForHelpers.size()) + mInFlight; }

signals:
    void ready(const QString& path);

private:
    struct Job {
        QString path;
        ThumbnailKey key;
        QString memoryKey;
        ThumbnailFlavor flavor;
    };
    struct Helper {
        QProcess* process = nullptr;
        QTimer* timer = nullptr;
        std::optional<Job> job;
        QByteArray output;
        bool timedOut = false;  // ended by its timer, on job
    };

    Job makeJob(const Photo& photo) const;
    void pump();
    void startDiskRead(Job job, bool afterHelper);
    void diskReadDone(const Job& job, const std::optional<QImage>& image, bool failed, bool afterHelper);
    void pumpHelpers();
    void startHelper(Helper& helper);
    void helperOutput(Helper& helper);
    // Lets the helper's process go; the job it was on, if any.
    std::optional<Job> retireHelper(Helper& helper);
    void helperDied(Helper& helper);
    // Writes the failure record of a photo that took its helper down.
    void recordFailure(const Job& job);
    // The helper program cannot be run at all (missing, not executable): no helper is tried again.
    void helperFailedToStart(Helper& helper);
    void fail(const Job& job);
    // Failed for now: requested again after mRetryAfterMs, it is tried again.
    void failForNow(const Job& job);
    // A failure for now whose time is up is forgotten; true when the key has failed still.
    bool stillFailed(const QString& memoryKey);
    // A job of an earlier cell size: forgotten, and its row asked to request again.
    bool dropIfOutdated(const Job& job);

    QString mHelperProgram;
    ThumbnailFlavor mFlavor = ThumbnailFlavor::normal;
    QCache<QString, QImage> mMemory;
    QSet<QString> mFailed;  // memory keys
    QHash<QString, qint64> mRetryAt;  // memory keys failed for now -> mClock's milliseconds
    QElapsedTimer mClock;
    QSet<QString> mQueued;  // memory keys pending, at a helper or being read
    std::deque<Job> mPending;
    std::deque<Job> mForHelpers;
    std::vector<Helper> mHelpers;
    QThreadPool mDiskPool;
    int mInFlight = 0;
    int mHelperTimeoutMs = kHelperTimeoutMs;
    int mRetryAfterMs = kRetryAfterMs;
    int mDiskReads = 0;
    bool mHelperUnavailable = false;
};
