#include "app/library/PhotoLibrary.h"

#include <algorithm>

#include <QDir>
#include <QHash>
#include <QSet>

#include "app/library/FileNames.h"
#include "app/library/FolderWatcher.h"
#include "app/library/RawJpegPairs.h"
#include "app/base/ErrorLog.h"
#include "app/base/Trace.h"
#include "base/SerialQueue.h"

namespace {

// Events of one burst (a copy of many photos, a save's rename) settle into one reconcile; a long
// copy is reconciled every so often while it goes on.
constexpr int kSettleMs = 250;
// The safety net's walks of the whole library, stat only: what no event told (a change on a
// network file system, a folder beyond the watch limit).
constexpr int kSafetyWalkMs = 5 * 60 * 1000;
constexpr int kUnwatchedWalkMs = 30 * 1000;
// A missing root (unmounted, deleted) is looked for this often.
constexpr int kMissingRootMs = 2000;

bool coversWholeLibrary(const std::vector<ReconcileScope>& scopes) {
    return std::any_of(scopes.begin(), scopes.end(),
                       [](const ReconcileScope& scope) { return scope.recursive && scope.folder.isEmpty(); });
}

void addScopes(std::vector<ReconcileScope>& into, const std::vector<ReconcileScope>& scopes) {
    for (const ReconcileScope& scope : scopes)
        if (std::find(into.begin(), into.end(), scope) == into.end()) into.push_back(scope);
}

}  // namespace

PhotoLibrary::PhotoLibrary(QString root, QString helperProgram, QObject* parent)
    : QObject(parent),
      mRoot(QDir(root).absolutePath()),
      mHelperProgram(std::move(helperProgram)),
      mIndexPath(LibraryIndex::databasePath(LibraryIndex::defaultFolder(), mRoot, !mHelperProgram.isEmpty())),
      mAccess(libraryAccess(mRoot)) {
    mSettle.setSingleShot(true);
    mSettle.setInterval(kSettleMs);
    connect(&mSettle, &QTimer::timeout, this, [this] {
        std::vector<ReconcileScope> scopes;
        scopes.swap(mSettling);
        requestReconcile(scopes);
    });
    mSafetyWalk.setSingleShot(true);
    connect(&mSafetyWalk, &QTimer::timeout, this, [this] { requestReconcile({{QString(), true}}); });
}

PhotoLibrary::~PhotoLibrary() {
    // The walk first, which stops early (it watches folders as it goes), then the watcher, then
    // the index, which writes what it was given.
    *mStop = true;
    mScanQueue.reset();
    mWatcher.reset();
    mIndexQueue.reset();
}

void PhotoLibrary::refresh() {
    if (mAccess == LibraryAccess::refused) {
        if (!mLoaded) {
            mLoaded = true;
            emit loaded();
        }
        return;
    }
    if (mStarted) {
        requestReconcile({{QString(), true}});
        return;
    }
    mStarted = true;
    mIndexQueue = std::make_unique<zr::SerialQueue>("library index");
    mScanQueue = std::make_unique<zr::SerialQueue>("library scan");
    mIndex = std::make_shared<LibraryIndex>();
    mWatcher = std::make_unique<FolderWatcher>(
        mRoot,
        [this](std::vector<ReconcileScope> scopes) {
            QMetaObject::invokeMethod(this, [this, scopes] { eventsArrived(scopes); }, Qt::QueuedConnection);
        },
        [this] {
            QMetaObject::invokeMethod(this, [this] { eventsArrived({{QString(), true}}); }, Qt::QueuedConnection);
        });
    mIndexQueue->async([this, index = mIndex, path = mIndexPath, root = mRoot] {
        double started = traceClockMs();
        QString reason;
        if (!index->open(path, root, &reason))
            errorLog(__FILE__, "The library works without its index: " + reason.toStdString());
        double opened = traceClockMs();
        std::vector<Photo> photos = index->photos();
        std::sort(photos.begin(), photos.end());
        bool complete = index->isComplete();
        if (traceEnabled("library"))
            trace("library", QString("index open %1 ms, %2 photos read %3 ms")
                                 .arg(opened - started, 0, 'f', 1)
                                 .arg(photos.size())
                                 .arg(traceClockMs() - opened, 0, 'f', 1));
        // The first walk's own copy, made here rather than on the GUI thread.
        std::vector<Photo> known = photos;
        QMetaObject::invokeMethod(
            this,
            [this, photos = std::move(photos), known = std::move(known), complete]() mutable {
                indexRead(std::move(photos), std::move(known), complete);
            },
            Qt::QueuedConnection);
    });
}

// photos: ordered oldest first.
void PhotoLibrary::indexRead(std::vector<Photo> photos, std::vector<Photo> known, bool complete) {
    double started = traceClockMs();
    mAll = std::move(photos);
    refold();
    mIndexReady = true;
    std::vector<ReconcileScope> scopes{{QString(), true}};
    addScopes(scopes, mWaiting);
    mWaiting.clear();
    startReconcile(scopes, std::move(known));
    if (complete) {
        mLoaded = true;
        mAlbumPhotos = albumPhotos();
        emit loaded();
    }
    if (traceEnabled("library")) trace("library", QString("index shown %1 ms").arg(traceClockMs() - started, 0, 'f', 1));
}

void PhotoLibrary::eventsArrived(const std::vector<ReconcileScope>& scopes) {
    addScopes(mSettling, scopes);
    if (!mSettle.isActive()) mSettle.start();
}

void PhotoLibrary::requestReconcile(const std::vector<ReconcileScope>& scopes) {
    if (!mIndexReady || mReconciling) {
        addScopes(mWaiting, scopes);
        return;
    }
    // The walk's own copy; the strings are shared, not copied.
    startReconcile(scopes, mAll);
}

void PhotoLibrary::startReconcile(std::vector<ReconcileScope> scopes, std::vector<Photo> known) {
    mReconciling = true;
    mSafetyWalk.stop();
    bool whole = coversWholeLibrary(scopes);
    if (whole) scopes = {{QString(), true}};
    mScanQueue->async([this, scopes = std::move(scopes), known = std::move(known), whole, stop = mStop,
                       index = mIndex, indexQueue = mIndexQueue.get(), watcher = mWatcher.get(), root = mRoot,
                       helper = mHelperProgram] {
        auto deliver = [&](IndexBatch&& batch, int done, int total) {
            auto shared = std::make_shared<const IndexBatch>(std::move(batch));
            if (!shared->empty()) indexQueue->async([index, shared] { index->write(*shared); });
            QMetaObject::invokeMethod(
                this, [this, shared, done, total] { batchArrived(shared, done, total); }, Qt::QueuedConnection);
        };
        ReconcileOutcome outcome = reconcileLibrary(root, scopes, known, helper, *stop, deliver,
                                                    [watcher](const QString& folder) { watcher->watchNow(folder); });
        if (whole && outcome.finished && outcome.rootFound) indexQueue->async([index] { index->setComplete(); });
        QMetaObject::invokeMethod(
            this, [this, outcome, whole] { reconcileFinished(outcome, whole); }, Qt::QueuedConnection);
    });
}

void PhotoLibrary::batchArrived(const std::shared_ptr<const IndexBatch>& batch, int done, int total) {
    // Before `loaded` nobody looks: the batches of a first walk are taken in one merge at its end
    // instead of one merge of the whole list per batch.
    if (!batch->empty()) {
        mHeld.push_back(batch);
        if (mLoaded) applyHeldBatches();
    }
    if (total > 0) {
        mScanDone = done;
        mScanTotal = total;
        emit scanProgress(done, total);
    }
}

// One merge of the ordered list with the held batches' photos, sorted: O(n + k log k). A later
// batch wins over an earlier one for the same photo.
void PhotoLibrary::applyHeldBatches() {
    if (mHeld.empty()) return;
    QSet<QString> replaced;
    QHash<QString, Photo> added;
    for (const std::shared_ptr<const IndexBatch>& batch : mHeld) {
        for (const QString& id : batch->removed) {
            replaced.insert(id);
            added.remove(id);
        }
        for (const auto& [from, photo] : batch->moved) {
            replaced.insert(from);
            added.remove(from);
            replaced.insert(photo.id);
            added.insert(photo.id, photo);
        }
        for (const IndexedPhoto& read : batch->read) {
            replaced.insert(read.photo.id);
            added.insert(read.photo.id, read.photo);
        }
    }
    mHeld.clear();
    std::vector<Photo> sorted(added.begin(), added.end());
    std::sort(sorted.begin(), sorted.end());
    // The old list stays until the views have the difference; the strings are shared.
    std::vector<Photo> merged;
    merged.reserve(mAll.size() + sorted.size());
    auto next = sorted.begin();
    for (const Photo& photo : mAll) {
        if (replaced.contains(photo.id)) continue;
        for (; next != sorted.end() && *next < photo; ++next) merged.push_back(std::move(*next));
        merged.push_back(photo);
    }
    std::move(next, sorted.end(), std::back_inserter(merged));
    std::swap(mAll, merged);
    std::vector<Photo> shownBefore = mFolded ? std::move(mShownAll) : std::move(merged);
    refold();
    publish(shownBefore, mAvailable);
}

void PhotoLibrary::refold() {
    std::optional<std::vector<Photo>> folded = foldedRawJpegPairs(mAll);
    mFolded = folded.has_value();
    mShownAll = folded ? std::move(*folded) : std::vector<Photo>{};
}

// The collection as it now is, to the views, as one `changed` batch (after `loaded`): shownBefore
// and availableBefore are what shownAll() and mAvailable were when the views last heard.
void PhotoLibrary::publish(const std::vector<Photo>& shownBefore, bool availableBefore) {
    static const std::vector<Photo> none;
    std::vector<Photo> albumAfter = albumPhotos();
    const std::vector<Photo>& before = !availableBefore ? none : mCollection.isEmpty() ? shownBefore : mAlbumPhotos;
    const std::vector<Photo>& after = !mAvailable ? none : mCollection.isEmpty() ? shownAll() : albumAfter;
    LibraryChange change = mLoaded ? diffPhotos(before, after) : LibraryChange();
    mAlbumPhotos = std::move(albumAfter);
    if (!change.empty()) emit changed(change);
}

void PhotoLibrary::reconcileFinished(const ReconcileOutcome& outcome, bool whole) {
    mReconciling = false;
    applyHeldBatches();
    if (mScanDone < mScanTotal) emit scanProgress(mScanTotal, mScanTotal);
    mScanDone = mScanTotal = 0;
    bool availableBefore = mAvailable;
    bool availabilityChange = outcome.rootFound != mAvailable && (whole || !outcome.rootFound);
    if (availabilityChange) mAvailable = outcome.rootFound;
    if (!outcome.rootFound && !whole) addScopes(mWaiting, {{QString(), true}});  // the root went: look at all of it
    if (!mLoaded && (!outcome.rootFound || (whole && outcome.finished))) {
        mLoaded = true;
        mAlbumPhotos = albumPhotos();
        emit loaded();
    } else {
        publish(shownAll(), availableBefore);
    }
    if (availabilityChange) emit availabilityChanged(mAvailable);
    if (!mWaiting.empty()) {
        std::vector<ReconcileScope> scopes;
        scopes.swap(mWaiting);
        startReconcile(scopes, mAll);
        return;
    }
    scheduleSafetyWalk();
}

void PhotoLibrary::scheduleSafetyWalk() {
    int interval = kSafetyWalkMs;
    if (!mAvailable)
        interval = kMissingRootMs;
    else if (!mWatcher->isWatching() || mWatcher->limitReached())
        interval = kUnwatchedWalkMs;
    mSafetyWalk.start(interval);
}

const std::vector<Photo>& PhotoLibrary::photos() const {
    static const std::vector<Photo> none;
    if (!mAvailable) return none;
    return mCollection.isEmpty() ? shownAll() : mAlbumPhotos;
}

std::vector<Photo> PhotoLibrary::albumPhotos() const {
    if (mCollection.isEmpty()) return {};
    std::vector<Photo> photos;
    const std::vector<Photo>& all = shownAll();
    std::copy_if(all.begin(), all.end(), std::back_inserter(photos),
                 [this](const Photo& photo) { return photo.album == mCollection; });
    return photos;
}

std::vector<Album> PhotoLibrary::albums() const {
    std::vector<Album> albums;
    const std::vector<Photo>& all = shownAll();
    if (all.empty() || !mAvailable) return albums;
    albums.push_back({QString(), QString(), int(all.size())});
    QHash<QString, int> counts;
    for (const Photo& photo : all)
        if (!photo.album.isEmpty()) ++counts[photo.album];
    std::vector<Album> folders;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        folders.push_back({it.key(), displayFileName(it.key()), it.value()});
    // Code-point order of the composed text: upper case before lower case.
    std::stable_sort(folders.begin(), folders.end(), [](const Album& a, const Album& b) {
        return a.title.normalized(QString::NormalizationForm_C).toStdU32String() <
               b.title.normalized(QString::NormalizationForm_C).toStdU32String();
    });
    albums.insert(albums.end(), folders.begin(), folders.end());
    return albums;
}

void PhotoLibrary::setCollection(const QString& albumId) {
    mCollection = albumId;
    mAlbumPhotos = albumPhotos();
}

QString PhotoLibrary::saveFolder() const {
    switch (mAccess) {
        case LibraryAccess::full:
            return mRoot + '/' + appAlbumName();
        case LibraryAccess::limited:
            return exportFolder();
        case LibraryAccess::refused:
            return {};
    }
    return {};
}

QString PhotoLibrary::appAlbumName() {
    return qtTrId("app_name");
}
