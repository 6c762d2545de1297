#include "app/library/ThumbnailLoader.h"

#include <csignal>

#include <QFile>
#include <QProcess>

#include "app/base/ErrorLog.h"
#include "app/library/FileNames.h"
#include "app/library/ThumbnailHelper.h"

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

ThumbnailLoader::ThumbnailLoader(QString helperProgram, int helpers, QObject* parent)
    : QObject(parent), mHelperProgram(std::move(helperProgram)), mMemory(kDefaultCapacity) {
    mDiskPool.setMaxThreadCount(kDiskReaders);
    mHelpers.resize(size_t(std::max(1, helpers)));
    mClock.start();
}

ThumbnailLoader::~ThumbnailLoader() {
    mDiskPool.clear();
    mDiskPool.waitForDone();
    for (Helper& helper : mHelpers) {
        if (!helper.process) continue;
        helper.process->disconnect(this);
        helper.process->closeWriteChannel();
        if (!helper.process->waitForFinished(1000)) helper.process->kill();
        helper.process->waitForFinished(1000);
    }
}

void ThumbnailLoader::setFlavor(ThumbnailFlavor flavor) {
    if (flavor == mFlavor) return;
    mFlavor = flavor;
    mMemory.clear();
    retain({});
}

ThumbnailLoader::Job ThumbnailLoader::makeJob(const Photo& photo) const {
    Job job{photo.path, ThumbnailKey::forFile(photo.path, photo.modified), {}, mFlavor};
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

void ThumbnailLoader::request(const Photo& photo, bool urgent) {
    Job job = makeJob(photo);
    if (mMemory.contains(job.memoryKey) || stillFailed(job.memoryKey)) return;
    if (mQueued.contains(job.memoryKey)) {
        if (!urgent) return;
        // Already queued for the preheat band: move it to the front.
        for (auto it = mPending.begin(); it != mPending.end(); ++it) {
            if (it->memoryKey == job.memoryKey) {
                mPending.erase(it);
                mPending.push_front(job);
                break;
            }
        }
        return;
    }
    mQueued.insert(job.memoryKey);
    if (urgent)
        mPending.push_front(std::move(job));
    else
        mPending.push_back(std::move(job));
    pump();
}

void ThumbnailLoader::retain(const QSet<QString>& paths) {
    auto drop = [&](std::deque<Job>& jobs) {
        for (auto it = jobs.begin(); it != jobs.end();) {
            if (paths.contains(it->path)) {
                ++it;
            } else {
                mQueued.remove(it->memoryKey);
                it = jobs.erase(it);
            }
        }
    };
    drop(mPending);
    drop(mForHelpers);
}

void ThumbnailLoader::pump() {
    while (mDiskReads < kDiskReaders && !mPending.empty()) {
        Job job = std::move(mPending.front());
        mPending.pop_front();
        startDiskRead(std::move(job), false);
    }
}

void ThumbnailLoader::startDiskRead(Job job, bool afterHelper) {
    ++mDiskReads;
    ++mInFlight;
    mDiskPool.start([this, job, afterHelper] {
        std::optional<QImage> image = ThumbnailStore::readFresh(job.key, job.flavor);
        std::optional<FileStamp> stamp = image ? std::nullopt : FileStamp::of(encodeFileName(job.path));
        bool failed = stamp && ThumbnailStore::hasFailure(job.key, *stamp);
        QMetaObject::invokeMethod(
            this, [this, job, image, failed, afterHelper] { diskReadDone(job, image, failed, afterHelper); },
            Qt::QueuedConnection);
    });
}

void ThumbnailLoader::diskReadDone(const Job& job, const std::optional<QImage>& image, bool failed, bool afterHelper) {
    --mDiskReads;
    --mInFlight;
    if (dropIfOutdated(job)) {
        pump();
        return;
    }
    if (image) {
        mQueued.remove(job.memoryKey);
        mMemory.insert(job.memoryKey, new QImage(*image));
        emit ready(job.path);
    } else if (failed || afterHelper) {
        fail(job);
    } else {
        mForHelpers.push_back(job);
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
        helper.job = std::move(mForHelpers.front());
        mForHelpers.pop_front();
        ++mInFlight;
        helper.process->write(thumbnailHelperRequest(helper.job->flavor == ThumbnailFlavor::large ? "large" : "normal",
                                                     encodeFileName(helper.job->path)));
        helper.timedOut = false;
        helper.timer->start(mHelperTimeoutMs);
    }
    // No helper can decode them: the photos are answered as failed here, but not recorded as
    // failed, since they are not to blame.
    while (mHelperUnavailable && !mForHelpers.empty()) {
        fail(mForHelpers.front());
        mForHelpers.pop_front();
    }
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
        --mInFlight;
        if (dropIfOutdated(job)) continue;
        if (answer == "ok")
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
    if (job) --mInFlight;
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
    mQueued.remove(job.memoryKey);
    emit ready(job.path);
    return true;
}

void ThumbnailLoader::fail(const Job& job) {
    mQueued.remove(job.memoryKey);
    mFailed.insert(job.memoryKey);
    emit ready(job.path);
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
