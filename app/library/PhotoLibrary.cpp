#include "app/library/PhotoLibrary.h"

#include <algorithm>

#include <QDir>
#include <QSet>
#include <QThreadPool>

#include "app/library/FileNames.h"
#include "app/library/LibraryScan.h"

namespace {

// Bursts of file events (a copy of many photos, a save's rename) settle into one listing.
constexpr int kSettleMs = 250;
// How often the library is listed again without an event: a photo rewritten in place, or the
// root folder's return, shows within this time.
constexpr int kRecheckMs = 2000;

QThreadPool& scanPool() {
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

}  // namespace

PhotoLibrary::PhotoLibrary(QString root, QString helperProgram, QObject* parent)
    : QObject(parent),
      mRoot(QDir(root).absolutePath()),
      mHelperProgram(std::move(helperProgram)),
      mAccess(libraryAccess(mRoot)) {
    mSettle.setSingleShot(true);
    mSettle.setInterval(kSettleMs);
    connect(&mSettle, &QTimer::timeout, this, &PhotoLibrary::refresh);
    connect(&mWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { mSettle.start(); });
    connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, [this] { mSettle.start(); });
    mRecheck.setInterval(kRecheckMs);
    connect(&mRecheck, &QTimer::timeout, this, [this] {
        if (!mScanning) refresh();
    });
}

PhotoLibrary::~PhotoLibrary() {
    ++mGeneration;
    scanPool().waitForDone();
}

void PhotoLibrary::refresh() {
    if (mAccess == LibraryAccess::refused) {
        if (!mLoaded) {
            mLoaded = true;
            emit loaded();
        }
        return;
    }
    if (mScanning) {
        mRescanWanted = true;
        return;
    }
    mScanning = true;
    quint64 generation = ++mGeneration;
    QHash<QString, Photo> known = mKnown;
    QString root = mRoot;
    QString helper = mHelperProgram;
    scanPool().start([this, generation, root, known, helper] {
        LibraryScan scan = scanLibrary(root, known, helper);
        QMetaObject::invokeMethod(
            this, [this, generation, scan] { scanFinished(generation, scan.photos, scan.folders, scan.rootFound); },
            Qt::QueuedConnection);
    });
}

void PhotoLibrary::scanFinished(quint64 generation, const std::vector<Photo>& all, const QStringList& folders,
                                bool rootFound) {
    if (generation != mGeneration) return;
    mScanning = false;
    mRecheck.start();
    mAll = all;
    mKnown.clear();
    for (const Photo& photo : mAll) mKnown.insert(photo.id, photo);
    watch(folders);
    std::vector<Photo> after = collectionPhotos();
    LibraryChange change = diffPhotos(mPhotos, after);
    mPhotos = std::move(after);
    bool availabilityChange = rootFound != mAvailable;
    mAvailable = rootFound;
    if (!mLoaded) {
        mLoaded = true;
        emit loaded();
    } else if (!change.empty()) {
        emit changed(change);
    }
    if (availabilityChange) emit availabilityChanged(mAvailable);
    if (mRescanWanted) {
        mRescanWanted = false;
        refresh();
    }
}

void PhotoLibrary::watch(const QStringList& folders) {
    // Sets: this runs after every listing, also on libraries of thousands of folders.
    QStringList watchedList = mWatcher.directories();
    QSet<QString> watched(watchedList.begin(), watchedList.end());
    QSet<QString> wanted(folders.begin(), folders.end());
    QStringList gone;
    for (const QString& folder : watchedList)
        if (!wanted.contains(folder)) gone << folder;
    if (!gone.isEmpty()) mWatcher.removePaths(gone);
    QStringList added;
    for (const QString& folder : folders)
        if (!watched.contains(folder)) added << folder;
    if (!added.isEmpty()) mWatcher.addPaths(added);
}

std::vector<Photo> PhotoLibrary::collectionPhotos() const {
    if (mCollection.isEmpty()) return mAll;
    std::vector<Photo> photos;
    std::copy_if(mAll.begin(), mAll.end(), std::back_inserter(photos),
                 [this](const Photo& photo) { return photo.album == mCollection; });
    return photos;
}

std::vector<Album> PhotoLibrary::albums() const {
    std::vector<Album> albums;
    if (mAll.empty()) return albums;
    albums.push_back({QString(), QString(), int(mAll.size())});
    QHash<QString, int> counts;
    for (const Photo& photo : mAll)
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
    mPhotos = collectionPhotos();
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
