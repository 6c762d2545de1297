#pragma once

// The folder-backed photo library: every photo below a root folder; each top-level sub-folder
// is an album holding the photos below it (nested folders included); the application's album
// is the sub-folder named by the "app_name" text. The photos are listed oldest first by
// capture time.
//
// The library shows one collection at a time: all photos (album id empty) or one album.
//
// Start-up reads the library index (LibraryIndex.h) and, when it holds a whole earlier walk,
// shows those photos at once (`loaded`); a reconcile (LibraryReconcile.h) then walks the folders
// with stat alone and reads the headers of new and changed files only, delivering what it finds
// as one `changed` batch per batch of results, with `scanProgress` while headers are read. An
// index that is new, or was set aside as untrustworthy, is built by that first reconcile, and
// `loaded` comes when it ends. While running, inotify (FolderWatcher.h) names the folders that
// changed and only those are reconciled, a burst settling into one reconcile; a file moved or
// renamed keeps its data without a header read. A slow walk of everything every few minutes
// (every half minute when not every folder can be watched) catches what no event tells, and a
// missing root is looked for every two seconds.
//
//   PhotoLibrary library(root, helperProgram);
//   if (library.access() == LibraryAccess::refused) ...;
//   library.refresh();                        // `loaded` from the index or the first walk
//   library.setCollection("Holidays");
//
// Index reads and writes run on the library's index queue (the one writer), walks and header
// reads on its scan queue; every signal and accessor is on the GUI thread, which never waits
// for either.

#include <vector>

#include <atomic>
#include <memory>

#include <QObject>
#include <QTimer>

#include "app/library/LibraryAccess.h"
#include "app/library/LibraryChange.h"
#include "app/library/LibraryIndex.h"
#include "app/library/LibraryReconcile.h"
#include "app/library/Photo.h"

class FolderWatcher;
namespace zr {
class SerialQueue;
}

struct Album {
    QString id;     // the folder name; empty for all photos
    QString title;  // the folder name as shown; empty for all photos (shown as "title_all_photos")
    int count = 0;
};

class PhotoLibrary : public QObject {
    Q_OBJECT

public:
    // helperProgram: the tessel binary, whose helper reads the dates of files other than
    // JPEGs; empty: those files are ordered by their file times.
    explicit PhotoLibrary(QString root, QString helperProgram = {}, QObject* parent = nullptr);
    ~PhotoLibrary() override;

    const QString& root() const { return mRoot; }
    LibraryAccess access() const { return mAccess; }
    bool isLoaded() const { return mLoaded; }
    // False while the root folder is missing (deleted or unmounted after the start): the
    // library then lists no photo, and lists them again once the folder is back.
    bool isAvailable() const { return mAvailable; }

    // The first call opens the index and starts; later ones walk the whole root again
    // (asynchronously). `loaded` once, `changed` after each batch that changed the collection.
    void refresh();
    // True while a reconcile is reading headers.
    bool isScanning() const { return mScanTotal > 0 && mScanDone < mScanTotal; }
    // True from the start until the folders have been walked and every change delivered, and
    // again while a later reconcile runs.
    bool isReconciling() const { return !mIndexReady || mReconciling || !mWaiting.empty() || mSettle.isActive(); }
    // The index's file.
    const QString& indexPath() const { return mIndexPath; }

    // The albums holding at least one photo: all photos first, then by title in code-point order.
    std::vector<Album> albums() const;
    // Shows the album (empty: all photos); the photos change at once, without a `changed` batch.
    void setCollection(const QString& albumId);
    const QString& collection() const { return mCollection; }
    // The collection's photos, oldest first; none while the root is missing.
    const std::vector<Photo>& photos() const;

    // The folder saves go into: the application's album with full access, the export folder
    // with limited access; empty when refused.
    QString saveFolder() const;
    // The application's album: the "app_name" text.
    static QString appAlbumName();

signals:
    void loaded();
    void changed(const LibraryChange& change);
    void availabilityChanged(bool available);
    // Headers read of those a reconcile found to read; done == total when it is through.
    void scanProgress(int done, int total);

private:
    void indexRead(std::vector<Photo> photos, std::vector<Photo> known, bool complete);
    void requestReconcile(const std::vector<ReconcileScope>& scopes);
    // known: what the walk compares the folders with, the walk's own copy of mAll.
    void startReconcile(std::vector<ReconcileScope> scopes, std::vector<Photo> known);
    void batchArrived(const std::shared_ptr<const IndexBatch>& batch, int done, int total);
    void applyHeldBatches();
    void reconcileFinished(const ReconcileOutcome& outcome, bool whole);
    void eventsArrived(const std::vector<ReconcileScope>& scopes);
    // shownBefore: the list of all photos as the views last had it (shownAll() then).
    void publish(const std::vector<Photo>& shownBefore, bool availableBefore);
    // What the views list of all photos: mAll with each raw+JPEG pair folded into its raw file
    // (RawJpegPairs.h), which is mAll itself while no pair is listed.
    const std::vector<Photo>& shownAll() const { return mFolded ? mShownAll : mAll; }
    // Folds mAll again after it changed.
    void refold();
    void scheduleSafetyWalk();
    // The chosen album's photos; empty for all photos, which are shownAll() itself.
    std::vector<Photo> albumPhotos() const;

    QString mRoot;
    QString mHelperProgram;
    QString mIndexPath;
    LibraryAccess mAccess;
    QString mCollection;
    std::vector<Photo> mAll;  // ordered oldest first
    std::vector<Photo> mShownAll;  // mAll folded, while mFolded
    bool mFolded = false;
    std::vector<Photo> mAlbumPhotos;
    std::unique_ptr<zr::SerialQueue> mIndexQueue;
    std::unique_ptr<zr::SerialQueue> mScanQueue;
    std::shared_ptr<LibraryIndex> mIndex;  // used on mIndexQueue only
    std::shared_ptr<std::atomic<bool>> mStop = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<FolderWatcher> mWatcher;
    QTimer mSettle;
    QTimer mSafetyWalk;
    std::vector<ReconcileScope> mSettling;  // scopes of the events of the settling burst
    std::vector<ReconcileScope> mWaiting;   // scopes asked for while a reconcile runs
    std::vector<std::shared_ptr<const IndexBatch>> mHeld;  // batches not yet in mAll
    int mScanDone = 0;
    int mScanTotal = 0;
    bool mStarted = false;
    bool mIndexReady = false;
    bool mReconciling = false;
    bool mLoaded = false;
    bool mAvailable = true;
};
