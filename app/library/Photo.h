#pragma once

#include <QString>

#include "app/library/FileNames.h"

// One photo file of the library: what the grid needs of it in memory (the format and a saved
// edit's recipe stay in the library index, LibraryIndex.h).
//
// id and path keep names that are not valid UTF-8 as FileNames.h escapes them: open a photo by
// nativePath(), show it by displayName().
struct Photo {
    QString id;              // the path relative to the library root: the photo's identifier
    QString path;            // absolute path
    QString album;           // the top-level folder it lies in; empty for a file in the root itself
    qint64 captureTime = 0;  // milliseconds since the epoch: EXIF DateTimeOriginal, else the file time
    qint64 modified = 0;     // the file's mtime in seconds
    qint64 modifiedNs = 0;   // the same in nanoseconds: a rewrite within one second still shows
    qint64 size = 0;
    // What tells, without opening the file, that it is still the file the index describes;
    // a rename keeps the inode, size and mtime.
    qint64 changedNs = 0;  // ctime in nanoseconds
    quint64 inode = 0;
    // From the header; 0 where the library does not read the format's header itself.
    int width = 0;  // as stored, before the orientation
    int height = 0;
    int orientation = 1;  // EXIF, 1..8
    bool edited = false;  // carries the record of a Tessel edit
    bool withJpeg = false;  // a raw file whose camera JPEG lies beside it (RawJpegPairs.h)

    QByteArray nativePath() const { return encodeFileName(path); }
    QString displayName() const { return displayFileName(path.section('/', -1)); }

    // Oldest first; equal times by identifier, so the order is total and stable across scans.
    bool operator<(const Photo& other) const {
        return captureTime != other.captureTime ? captureTime < other.captureTime : id < other.id;
    }
    // The same photo at the same place in the order.
    bool samePlace(const Photo& other) const { return id == other.id && captureTime == other.captureTime; }
    bool sameContent(const Photo& other) const {
        return modified == other.modified && modifiedNs == other.modifiedNs && size == other.size;
    }
};
