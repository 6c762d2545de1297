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
// (image()) or the photo has failed (hasFailed()).
//
// Order. Work is taken in three tiers, at every stage (disk reads and helpers alike): visible
// cells (request with `urgent`, the latest first), then the preheat band (request without, in
// the order asked: the grid asks in the scroll direction first), then, when nothing else waits,
// the rest of the collection (setBackgroundPhotos). retain() drops queued band work outside the
// band the grid still wants. The background tier makes only the disk cache, keeps nothing in
// memory and sends no `ready`; it takes at most kBackgroundJobs photos at a time, queues no more
// than that, and starts none while visible or band work waits or within the quiet time after a
// scroll (holdBackground).

#include <cstdint>
#include <deque>
#include <memory>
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

class ZrPixelConversion;

class QProcess;

class ThumbnailLoader : public QObject {
    Q_OBJECT

public:
    // helperProgram: the tessel binary; helpers: how many helper processes decode at once.
    ThumbnailLoader(QString helperProgram, int helpers, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    void setFlavor(ThumbnailFlavor flavor);
    ThumbnailFlavor flavor() const { return mFlavor; }
    // The cache holds sRGB; images are converted from it to this display profile as they are
    // read into memory (empty: shown as they are, for an sRGB display). A new profile forgets the
    // images in memory, which are asked for again.
    void setDisplayProfile(const std::vector<uint8_t>& profile);
    // Room in memory for this many images of the flavour's full size, but never more than
    // kMaxMemoryBytes: a few screens of the largest cells take a hundred megabytes.
    void setCapacity(int images);
    static constexpr qsizetype kMaxMemoryBytes = qsizetype(256) << 20;
    // A helper still busy with one photo after this long is ended and the photo recorded as
    // failed (a file on a hung mount, a decoder waiting forever). Default kHelperTimeoutMs.
    void setHelperTimeout(int milliseconds) { mHelperTimeoutMs = milliseconds; }
    static constexpr int kHelperTimeoutMs = 30000;
    // A photo that failed without being to blame (its file could not be read, its helper was
    // killed from outside) is tried again when it is requested this long after. Default
    // kRetryAfterMs.
    void setRetryAfter(int milliseconds) { mRetryAfterMs = milliseconds; }
    static constexpr int kRetryAfterMs = 30000;
    // How long the background tier waits after the last holdBackground(). Default
    // kBackgroundQuietMs.
    void setBackgroundQuiet(int milliseconds) { mBackgroundQuietMs = milliseconds; }
    static constexpr int kBackgroundQuietMs = 400;
    static constexpr int kBackgroundJobs = 1;

    // The image in memory, or none (failed photos too).
    std::optional<QImage> image(const Photo& photo) const;
    bool hasFailed(const Photo& photo) const;
    void request(const Photo& photo, bool urgent);
    // Forgets queued requests for photos outside paths (ones already being decoded finish).
    // The background tier stays.
    void retain(const QSet<QString>& paths);
    // The photos whose thumbnails are made in the background, in this order; replaces the
    // earlier list and its queued work.
    void setBackgroundPhotos(std::vector<Photo> photos);
    // The user is scrolling: the background tier starts nothing new for a quiet time.
    void holdBackground();
    // Background photos not yet looked at or still being made.
    int backgroundRemaining() const { return int(mBackground.size() - mBackgroundNext) + mBackgroundJobs; }

    // Requests not yet answered (the background tier aside).
    int outstanding() const;

signals:
    void ready(const QString& path);

private:
    enum class Tier { visible, ahead, background };
    struct Job {
        QString path;
        ThumbnailKey key;
        QString memoryKey;
        ThumbnailFlavor flavor;
        bool background = false;  // taken from the background list: counted in mBackgroundJobs
        // Place within its tier, kept from stage to stage: visible ones latest first, the others
        // in the order asked.
        qint64 order = 0;
    };
    // Jobs waiting for one stage, taken best tier first.
    class Queue {
    public:
        // In the tier by the job's order.
        void push(Job job, Tier tier);
        bool empty() const;
        bool hasForeground() const { return !mTiers[0].empty() || !mTiers[1].empty(); }
        Job take();
        // Moves the job of memoryKey, when queued here, into tier at order.
        void promote(const QString& memoryKey, Tier tier, qint64 order);
        // Removes and returns the jobs of the tier for which drop is true.
        template <class Drop>
        std::vector<Job> removeIf(Tier tier, Drop drop);

    private:
        std::deque<Job> mTiers[3];
    };
    struct Helper {
        QProcess* process = nullptr;
        QTimer* timer = nullptr;
        std::optional<Job> job;
        QByteArray output;
        bool timedOut = false;  // ended by its timer, on job
    };

    Job makeJob(const Photo& photo) const;
    // The next place in tier.
    qint64 nextOrder(Tier tier) { return tier == Tier::visible ? -++mRequests : ++mRequests; }
    Tier tierOf(const Job& job) const { return mQueued.value(job.memoryKey, Tier::background); }
    // A job leaves the loader: no longer queued, and its background place is free.
    void finish(const Job& job);
    // The job's photo has its cache entry now, or has failed: the background passes it over.
    void settle(const Job& job) { mKnownInCache.insert(qHash(job.memoryKey)); }
    void pump();
    // Feeds the background tier while nothing else waits and the hold is over.
    void pumpBackground();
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
    QCache<QString, QImage> mMemory;  // costs in bytes
    int mCapacityImages = 0;
    QSet<QString> mFailed;  // memory keys
    QHash<QString, qint64> mRetryAt;  // memory keys failed for now -> mClock's milliseconds
    QElapsedTimer mClock;
    QHash<QString, Tier> mQueued;  // memory keys pending, at a helper or being read
    Queue mPending;
    Queue mForHelpers;
    qint64 mRequests = 0;
    std::vector<Photo> mBackground;
    size_t mBackgroundNext = 0;
    // Hashes of the memory keys whose cache entry is known to be there (or whose photo failed)
    // at the current flavour: a new list after a library change passes over them without a
    // read. A few bytes a photo, where the keys themselves would take a hundred.
    QSet<size_t> mKnownInCache;
    int mBackgroundJobs = 0;       // background jobs anywhere in the loader
    int mForegroundDiskReads = 0;  // disk reads of visible or band jobs
    qint64 mBackgroundHeldUntil = 0;  // mClock's milliseconds
    int mBackgroundQuietMs = kBackgroundQuietMs;
    QTimer* mBackgroundTimer = nullptr;
    std::vector<Helper> mHelpers;
    QThreadPool mDiskPool;
    int mHelperTimeoutMs = kHelperTimeoutMs;
    int mRetryAfterMs = kRetryAfterMs;
    int mDiskReads = 0;
    bool mHelperUnavailable = false;
    std::vector<uint8_t> mDisplayProfile;
    std::shared_ptr<const ZrPixelConversion> mDisplayColors;  // none for sRGB
};
