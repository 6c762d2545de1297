#pragma once

// The library index: what is known of every photo below one library root, kept in an SQLite
// database so that a start shows the photos at once and a reconcile opens only the files that
// changed. The index is a cache: it can always be rebuilt from the folders, so a database that
// cannot be trusted is never repaired, only set aside and started again.
//
//   $XDG_CACHE_HOME/tessel/library-<hash of the root's bytes>.sqlite
//
// Per photo: the path relative to the root (the file system's bytes), size, mtime, ctime and
// inode (the stamp), capture time, stored pixel size, orientation, format, and for a Tessel edit
// its original's path and recipe.
//
// A database is set aside (renamed with the suffix ".broken", with its write-ahead log beside it,
// and one line in the error log) when it is not SQLite, belongs to another program (its
// application_id), fails `PRAGMA quick_check`, names another root, or was written by a newer
// version of the schema (`PRAGMA user_version`). Older versions are migrated in place.
//
// Not thread-safe: one thread (PhotoLibrary's index queue) makes every call, so that one writer
// does all writes, each batch in one transaction. Journal in WAL mode with synchronous=NORMAL: a
// process killed at any point leaves the last committed batch.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/library/Photo.h"

struct sqlite3;

// A photo as the index stores it: the fields kept in memory and those read only when asked for.
struct IndexedPhoto {
    Photo photo;
    QString format;        // the engine's format name ("jpeg"); empty when the content is unknown
    QString editOriginal;  // a Tessel edit's original, relative to the root; empty otherwise
    QString editRecipe;    // its recipe JSON
};

// One transaction's worth of changes.
struct IndexBatch {
    std::vector<IndexedPhoto> read;                 // new or changed files, headers read
    std::vector<std::pair<QString, Photo>> moved;   // from id, to the photo under its new id
    QStringList removed;                            // ids

    bool empty() const { return read.empty() && moved.empty() && removed.empty(); }
};

class LibraryIndex {
public:
    // The schema this code writes. 1: the photos with their stamps and header fields; 2: a
    // Tessel edit's original and recipe.
    static constexpr int kSchemaVersion = 2;
    static constexpr int kApplicationId = 0x54534C49;  // "TSLI"

    // The database file for root in folder (the cache folder's "tessel"). A library that reads
    // the dates of formats other than JPEG (through the helper) keeps other dates than one that
    // orders them by file time, so each keeps its own file.
    static QString databasePath(const QString& folder, const QString& root, bool readsAllDates = true);
    // $XDG_CACHE_HOME/tessel, or ~/.cache/tessel.
    static QString defaultFolder();

    LibraryIndex() = default;
    ~LibraryIndex();
    LibraryIndex(const LibraryIndex&) = delete;
    LibraryIndex& operator=(const LibraryIndex&) = delete;

    // Opens or creates the database for root, setting an untrustworthy one aside first. False,
    // with the reason, only when no database can be made at all (the folder is not writable):
    // the library then works without an index.
    bool open(const QString& path, const QString& root, QString* reason = nullptr);
    bool isOpen() const { return mDb != nullptr; }
    // Where the last open put a database it did not trust; empty when none.
    const QString& setAsidePath() const { return mSetAside; }

    // Every photo, unordered.
    std::vector<Photo> photos() const;
    // One photo's full row; nothing when the id is not indexed.
    std::optional<IndexedPhoto> find(const QString& id) const;
    int count() const;

    // Applies the batch in one transaction; false (and nothing applied) when it fails.
    bool write(const IndexBatch& batch);

    // True once a walk of the whole library has run to its end: the photos then stand for the
    // library and can be shown before the next walk.
    bool isComplete() const;
    void setComplete();

private:
    bool openTrusted(const QString& path, const QString& root, QString& why);
    bool migrate(int fromVersion);
    void close();

    sqlite3* mDb = nullptr;
    QString mRoot;
    QString mSetAside;
};
