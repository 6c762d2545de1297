#pragma once

// The folder-backed photo library: every photo below a root folder; each top-level sub-folder
// is an album holding the photos below it (nested folders included); the application's album
// is the sub-folder named by the "app_name" text. The photos are listed oldest first by
// capture time.
//
// The library shows one collection at a time: all photos (album id empty) or one album. Files
// appearing, vanishing or changing below the root are seen through a QFileSystemWatcher and
// delivered as one `changed` batch per settled burst of changes (debounced). The watcher sees no
// photo rewritten in place, nor a root that was deleted coming back, so the library is also
// listed again every few seconds; a listing costs a walk of the folders (a photo whose mtime and
// size stay is not read again).
//
//   PhotoLibrary library(root, helperProgram);
//   if (library.access() == LibraryAccess::refused) ...;
//   library.refresh();                        // the first listing: `loaded` when done
//   library.setCollection("Holidays");
//
// The listing runs on a worker thread; every signal and accessor is on the GUI thread.

#include <vector>

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QTimer>

#include "app/library/LibraryAccess.h"
#include "app/library/LibraryChange.h"
#include "app/library/Photo.h"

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

    // Lists the root again (asynchronously); `loaded` after the first listing, `changed` after
    // later ones that changed the current collection.
    void refresh();

    // The albums holding at least one photo: all photos first, then by title in code-point order.
    std::vector<Album> albums() const;
    // Shows the album (empty: all photos); the photos change at once, without a `changed` batch.
    void setCollection(const QString& albumId);
    const QString& collection() const { return mCollection; }
    const std::vector<Photo>& photos() const { return mPhotos; }

    // The folder saves go into: the application's album with full access, the export folder
    // with limited access; empty when refused.
    QString saveFolder() const;
    // The application's album: the "app_name" text.
    static QString appAlbumName();

signals:
    void loaded();
    void changed(const LibraryChange& change);
    void availabilityChanged(bool available);

private:
    void scanFinished(quint64 generation, const std::vector<Photo>& all, const QStringList& folders, bool rootFound);
    std::vector<Photo> collectionPhotos() const;
    void watch(const QStringList& folders);

    QString mRoot;
    QString mHelperProgram;
    LibraryAccess mAccess;
    QString mCollection;
    std::vector<Photo> mAll;
    std::vector<Photo> mPhotos;
    QHash<QString, Photo> mKnown;
    QFileSystemWatcher mWatcher;
    QTimer mSettle;
    QTimer mRecheck;
    quint64 mGeneration = 0;
    bool mScanning = false;
    bool mRescanWanted = false;
    bool mLoaded = false;
    bool mAvailable = true;
};
