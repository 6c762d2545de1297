#include "app/library/ThumbnailLoader.h"

#include <algorithm>
#include <csignal>

#include <QFile>
#include <QProcess>

#include "app/base/ErrorLog.h"
#include "app/base/QtImage.h"
#include "app/library/FileNames.h"
#include "app/library/ThumbnailHelper.h"
#include "engine/io/ZrColorProfile.h"

namespace {

constexpr int kDiskReaders = 4;
constexpr int kDefaultCapacity = 600;

// The signals a helper brings on itself while decoding: a crash, an abort (the address-space
// limit ends in one), the CPU limit. Any other (SIGKILL from the kernel's out-of-memory killer,
// SIGTERM at logout) says nothing about the photo.
bool raisedByItself(int signal) {
    for (int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ})
        if (signal == own) return true;
    return false;
}

}  // namespace

void ThumbnailLoader::Queue::push(Job job, Tier tier) {
    std::deque<Job>& jobs = mTiers[int(tier)];
    auto place = std::upper_bound(jobs.begin(), jobs.end(), job.order,
                                  [](qint64 order, const Job& queued) { return order < queued.order; });
    jobs.insert(place, std::move(job));
}

bool ThumbnailLoader::Queue::empty() const {
    return mTiers[0].empty() && mTiers[1].empty() && mTiers[2].empty();
}

ThumbnailLoader::Job ThumbnailLoader::Queue::take() {
    for (std::deque<Job>& jobs : mTiers) {
        if (jobs.empty()) continue;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }
    return {};
}

void ThumbnailLoader::Queue::promote(const QString& memoryKey, Tier tier, qint64 order) {
    for (std::deque<Job>& jobs : mTiers) {
        auto found = std::find_if(jobs.begin(), jobs.end(), [&](const Job& job) { return job.memoryKey == memoryKey; });
        if (found == jobs.end()) continue;
        Job job = std::move(*found);
        jobs.erase(found);
        job.order = order;
        push(std::move(job), tier);
        return;
    }
}

template <class Drop>
std::vector<ThumbnailLoader::Job> ThumbnailLoader::Queue::removeIf(Tier tier, Drop drop) {
    std::vector<Job> removed;
    std::deque<Job>& jobs = mTiers[int(tier)];
    for (auto it = jobs.begin(); it != jobs.end();) {
        if (drop(*it)) {
            removed.push_back(std::move(*it));
            it = jobs.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

ThumbnailLoader::ThumbnailLoader(QString helperProgram, int helpers, QObject* parent)
    : QObject(parent), mHelperProgram(std::move(helperProgram)) {
    setCapacity(kDefaultCapacity);
    mDiskPool.setMaxThreadCount(kDiskReaders);
    mHelpers.resize(size_t(std::max(1, helpers)));
    mClock.start();
    mBackgroundTimer = new QTimer(this);
    mBackgroundTimer->setSingleShot(true);
    connect(mBackgroundTimer, &QTimer::timeout, this, &ThumbnailLoader::pumpBackground);
}

ThumbnailLoader::~ThumbnailLoader() {
    // Reads not yet started are discarded and running ones waited for, since they use this object
    // to post their result.
    mDiskPool.clear();
    mDiskPool.waitForDone();
    for (Helper& helper : mHelpers) {
        if (!helper.process) continue;
        // Disconnected first, so that the helper's exit is not taken for a death caused by its
        // photo. Closing its input then ends its request loop; one that is still busy after a
        // second is killed.
        helper.process->disconnect(this);
        helper.process->closeWriteChannel();
        if (!helper.process->waitForFinished(1000)) helper.process->kill();
        helper.process->waitForFinished(1000);
    }
}

void ThumbnailLoader::setCapacity(int images) {
    mCapacityImages = std::max(1, images);
    qsizetype side = flavorSide(mFlavor);
    mMemory.setMaxCost(std::min(kMaxMemoryBytes, mCapacityImages * side * side * 4));
}

void ThumbnailLoader::setDisplayProfile(const std::vector<uint8_t>& profile) {
    if (profile == mDisplayProfile) return;
    mDisplayProfile = profile;
    auto conversion = std::make_shared<ZrPixelConversion>();
    // A profile that changes nothing (an sRGB display), or an unreadable one: as they are.
    if (profile.empty() || !conversion->open({}, profile) || !conversion->changesColours()) conversion.reset();
    mDisplayColors = std::move(conversion);
    mMemory.clear();
}

void ThumbnailLoader::setFlavor(ThumbnailFlavor flavor) {
    if (flavor == mFlavor) return;
    mFlavor = flavor;
    mMemory.clear();
    setCapacity(mCapacityImages);
    mKnownInCache.clear();
    // Every background photo needs the new size too.
    setBackgroundPhotos(std::move(mBackground));
    retain({});
}

ThumbnailLoader::Job ThumbnailLoader::makeJob(const Photo& photo) const {
    Job job{photo.path, ThumbnailKey::forFile(photo.path, photo.modified), {}, mFlavor};
    // With the modification time in the key, a changed photo matches neither its old image nor its
    // old failure.
    job.memoryKey = photo.path + '\n' + QString::number(photo.modified);
    return job;
}

std::optional<QImage> ThumbnailLoader::image(const Photo& photo) const {
    if (const QImage* image = mMemory.object(makeJob(photo).memoryKey)) return *image;
    return std::nullopt;
}

bool ThumbnailLoader::hasFailed(const Photo& photo) const {
    return mFailed.contains(makeJob(photo).memoryKey);
}

int ThumbnailLoader::outstanding() const {
    return int(std::count_if(mQueued.cbegin(), mQueued.cend(), [](Tier tier) { return tier != Tier::background; }));
}

void ThumbnailLoader::request(const Photo& photo, bool urgent) {
    Job job = makeJob(photo);
    Tier tier = urgent ? Tier::visible : Tier::ahead;
    if (mMemory.contains(job.memoryKey) || stillFailed(job.memoryKey)) return;
    auto queued = mQueued.find(job.memoryKey);
    if (queued != mQueued.end()) {
        if (tier >= *queued) return;
        // Asked for again more urgently: moved ahead wherever it waits, and delivered as the
        // new tier is once it is done.
        *queued = tier;
        qint64 order = nextOrder(tier);
        mPending.promote(job.memoryKey, tier, order);
        mForHelpers.promote(job.memoryKey, tier, order);
        return;
    }
    mQueued.insert(job.memoryKey, tier);
    job.order = nextOrder(tier);
    mPending.push(std::move(job), tier);
    pump();
}

void ThumbnailLoader::retain(const QSet<QString>& paths) {
    for (Queue* queue : {&mPending, &mForHelpers})
        for (Tier tier : {Tier::visible, Tier::ahead})
            for (const Job& job : queue->removeIf(tier, [&](const Job& job) { return !paths.contains(job.path); }))
                finish(job);
    pumpBackground();
}

void ThumbnailLoader::setBackgroundPhotos(std::vector<Photo> photos) {
    for (Queue* queue : {&mPending, &mForHelpers})
        for (const Job& job : queue->removeIf(Tier::background, [](const Job&) { return true; })) finish(job);
    mBackground = std::move(photos);
    mBackgroundNext = 0;
    pumpBackground();
}

void ThumbnailLoader::holdBackground() {
    mBackgroundHeldUntil = mClock.elapsed() + mBackgroundQuietMs;
}

void ThumbnailLoader::finish(const Job& job) {
    mQueued.remove(job.memoryKey);
    if (job.background) --mBackgroundJobs;
}

void ThumbnailLoader::pump() {
    while (mDiskReads < kDiskReaders && !mPending.empty()) startDiskRead(mPending.take(), false);
    pumpBackground();
}

void ThumbnailLoader::pumpBackground() {
    // Without a helper nothing could be made: the list is not walked only to fail every photo.
    if (mHelperUnavailable || mBackgroundJobs >= kBackgroundJobs || mBackgroundNext >= mBackground.size()) return;
    // Visible and band work first, also while it is only being read from the disk cache: it may
    // need a helper next.
    if (mPending.hasForeground() || mForHelpers.hasForeground() || mForegroundDiskReads > 0) return;
    qint64 wait = mBackgroundHeldUntil - mClock.elapsed();
    if (wait > 0) {
        mBackgroundTimer->start(int(wait));
        return;
    }
    while (mBackgroundJobs < kBackgroundJobs && mBackgroundNext < mBackground.size()) {
        Job job = makeJob(mBackground[mBackgroundNext++]);
        if (mMemory.contains(job.memoryKey) || mQueued.contains(job.memoryKey) || mFailed.contains(job.memoryKey) ||
            mKnownInCache.contains(qHash(job.memoryKey)))
            continue;
        job.background = true;
        job.order = nextOrder(Tier::background);
        ++mBackgroundJobs;
        mQueued.insert(job.memoryKey, Tier::background);
        mPending.push(std::move(job), Tier::background);
    }
    while (mDiskReads < kDiskReaders && !mPending.empty()) startDiskRead(mPending.take(), false);
}

void ThumbnailLoader::startDiskRead(Job job, bool afterHelper) {
    ++mDiskReads;
    if (!job.background) ++mForegroundDiskReads;
    mDiskPool.start([this, job, afterHelper, colors = mDisplayColors] {
        std::optional<QImage> image = ThumbnailStore::readFresh(job.key, job.flavor);
        if (image && colors && !job.background) {
            *image = image->convertToFormat(QImage::Format_ARGB32);
            convertImageColors(*image, *colors);
        }
        std::optional<FileStamp> stamp = image ? std::nullopt : FileStamp::of(encodeFileName(job.path));
        bool failed = stamp && ThumbnailStore::hasFailure(job.key, *stamp);
        QMetaObject::invokeMethod(
            this, [this, job, image, failed, afterHelper] { diskReadDone(job, image, failed, afterHelper); },
            Qt::QueuedConnection);
    });
}

void ThumbnailLoader::diskReadDone(const Job& job, const std::optional<QImage>& image, bool failed, bool afterHelper) {
    --mDiskReads;
    if (!job.background) --mForegroundDiskReads;
    if (dropIfOutdated(job)) {
        pump();
        return;
    }
    Tier tier = tierOf(job);
    if (image) {
        finish(job);
        settle(job);
        // The background tier only sees that the cache holds it: memory is for the grid's band.
        if (tier != Tier::background) {
            mMemory.insert(job.memoryKey, new QImage(*image), image->sizeInBytes());
            emit ready(job.path);
        }
    } else if (failed || afterHelper) {
        fail(job);
    } else {
        mForHelpers.push(job, tier);
        pumpHelpers();
    }
    pump();
}

void ThumbnailLoader::pumpHelpers() {
    for (size_t i = 0; i < mHelpers.size() && !mForHelpers.empty() && !mHelperUnavailable; ++i) {
        Helper& helper = mHelpers[i];
        if (helper.job) continue;
        if (!helper.process) startHelper(helper);
        if (!helper.process) continue;
        helper.job = mForHelpers.take();
        helper.process->write(thumbnailHelperRequest(flavorName(helper.job->flavor), encodeFileName(helper.job->path)));
        helper.timedOut = false;
        helper.timer->start(mHelperTimeoutMs);
    }
    // No helper can decode them: the photos are answered as failed here, but not recorded as
    // failed, since they are not to blame.
    while (mHelperUnavailable && !mForHelpers.empty()) fail(mForHelpers.take());
    pumpBackground();
}

void ThumbnailLoader::startHelper(Helper& helper) {
    helper.process = new QProcess(this);
    if (!helper.timer) {
        helper.timer = new QTimer(this);
        helper.timer->setSingleShot(true);
    }
    helper.output.clear();
    helper.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    size_t index = size_t(&helper - mHelpers.data());
    connect(helper.process, &QProcess::readyReadStandardOutput, this, [this, index] { helperOutput(mHelpers[index]); });
    connect(helper.timer, &QTimer::timeout, helper.process, [this, index] {
        mHelpers[index].timedOut = true;
        mHelpers[index].process->kill();
    });
    connect(helper.process, &QProcess::finished, this, [this, index] { helperDied(mHelpers[index]); });
    connect(helper.process, &QProcess::errorOccurred, this, [this, index](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) helperFailedToStart(mHelpers[index]);
    });
    helper.process->start(mHelperProgram, {kThumbnailHelperFlag});
}

void ThumbnailLoader::helperOutput(Helper& helper) {
    helper.output += helper.process->readAllStandardOutput();
    qsizetype end;
    while ((end = helper.output.indexOf('\n')) >= 0) {
        QByteArray answer = helper.output.left(end);
        helper.output.remove(0, end + 1);
        if (!helper.job) continue;
        Job job = std::move(*helper.job);
        helper.job.reset();
        helper.timer->stop();
        if (dropIfOutdated(job)) continue;
        if (answer == "ok" && tierOf(job) == Tier::background) {
            finish(job);  // the cache holds it now; nothing to read back
            settle(job);
        }
        else if (answer == "ok")
            startDiskRead(std::move(job), true);
        else if (answer == "unreadable")
            failForNow(job);
        else
            fail(job);
    }
    pumpHelpers();
}

std::optional<ThumbnailLoader::Job> ThumbnailLoader::retireHelper(Helper& helper) {
    helper.process->disconnect(this);
    helper.timer->disconnect(helper.process);
    helper.timer->stop();
    helper.process->deleteLater();
    helper.process = nullptr;
    std::optional<Job> job = std::move(helper.job);
    helper.job.reset();
    return job;
}

void ThumbnailLoader::helperDied(Helper& helper) {
    if (!helper.process) return;
    bool photoToBlame = helper.timedOut || helper.process->exitStatus() == QProcess::NormalExit ||
                        raisedByItself(helper.process->exitCode());
    if (std::optional<Job> job = retireHelper(helper)) {
        // The photo took the helper down (a crash, the memory or CPU limit, no answer in time):
        // it is not tried again until it changes. Killed from outside, it is tried again.
        if (photoToBlame) {
            recordFailure(*job);
            fail(*job);
        } else {
            failForNow(*job);
        }
    }
    pumpHelpers();
}

void ThumbnailLoader::recordFailure(const Job& job) {
    // The file is examined off the GUI thread: it may lie on a slow or hung mount.
    mDiskPool.start([key = job.key, path = encodeFileName(job.path)] {
        if (std::optional<FileStamp> stamp = FileStamp::of(path)) ThumbnailStore::writeFailure(key, *stamp);
    });
}

void ThumbnailLoader::helperFailedToStart(Helper& helper) {
    if (!helper.process) return;
    errorLog("ThumbnailLoader", "Cannot start " + QFile::encodeName(mHelperProgram).toStdString() + ": " +
                                    helper.process->errorString().toStdString());
    mHelperUnavailable = true;
    if (std::optional<Job> job = retireHelper(helper)) fail(*job);
    // Start() may report the failure from inside pumpHelpers(): the waiting photos are answered
    // once it has returned.
    QMetaObject::invokeMethod(this, &ThumbnailLoader::pumpHelpers, Qt::QueuedConnection);
}

bool ThumbnailLoader::dropIfOutdated(const Job& job) {
    if (job.flavor == mFlavor) return false;
    bool background = tierOf(job) == Tier::background;
    finish(job);
    if (!background) emit ready(job.path);
    return true;
}

void ThumbnailLoader::fail(const Job& job) {
    bool background = tierOf(job) == Tier::background;
    finish(job);
    settle(job);
    mFailed.insert(job.memoryKey);
    if (!background) emit ready(job.path);
}

void ThumbnailLoader::failForNow(const Job& job) {
    mRetryAt.insert(job.memoryKey, mClock.elapsed() + mRetryAfterMs);
    fail(job);
}

bool ThumbnailLoader::stillFailed(const QString& memoryKey) {
    if (!mFailed.contains(memoryKey)) return false;
    auto retry = mRetryAt.constFind(memoryKey);
    if (retry == mRetryAt.constEnd() || mClock.elapsed() < *retry) return true;
    mRetryAt.erase(retry);
    mFailed.remove(memoryKey);
    return false;
}
