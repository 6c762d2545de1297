#pragma once

#include <QString>

// One photo file of the library.
struct Photo {
    QString id;              // the path relative to the library root: the photo's identifier
    QString path;            // absolute path
    QString album;           // the top-level folder it lies in; empty for a file in the root itself
    qint64 captureTime = 0;  // milliseconds since the epoch: EXIF DateTimeOriginal, else the file time
    qint64 modified = 0;     // the file's mtime in seconds
    qint64 size = 0;

    // Oldest first; equal times by identifier, so the order is total and stable across scans.
    bool operator<(const Photo& other) const {
        return captureTime != other.captureTime ? captureTime < other.captureTime : id < other.id;
    }
    // The same photo at the same place in the order.
    bool samePlace(const Photo& other) const { return id == other.id && captureTime == other.captureTime; }
    bool sameContent(const Photo& other) const { return modified == other.modified && size == other.size; }
};
