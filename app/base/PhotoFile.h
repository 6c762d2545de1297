#pragma once

// A photo opened for reading as the editor takes it: never blocking and never without end.
// Looked at first and opened non-blocking (a FIFO has no writer to wait for), then kept only when
// the descriptor is a regular file of at most the engine's file budget; reads stop at that
// budget too, should the file grow meanwhile. A FIFO, a device, a socket or a folder, also
// behind a link, is refused before a byte is read, and so is a file too large to be edited,
// before a byte of it is copied.
//
//   PhotoFile file(path);
//   if (!file.isOpen()) return file.failure();
//   while ((got = file.read(block, sizeof block)) > 0) ...

#include <QByteArray>
#include <QString>

#include "base/ZrRegularFile.h"

class PhotoFile {
public:
    explicit PhotoFile(const QString& path);
    // The path's own bytes, for a name that is no text in the locale's encoding.
    explicit PhotoFile(const QByteArray& nativePath);

    bool isOpen() const { return mFile.isOpen(); }
    // Why the file was refused or a read failed: the path and the reason.
    const QString& failure() const { return mFailure; }
    // The size when it was opened.
    qint64 size() const { return mSize; }

    // Up to capacity bytes; 0 at the end, -1 on failure (failure() says why).
    qint64 read(char* data, qint64 capacity);

private:
    qint64 fail(const QString& reason);

    QString mPath;
    QString mFailure;
    zr::RegularFile mFile;
    qint64 mSize = 0;
    qint64 mRead = 0;
};
