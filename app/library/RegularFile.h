#pragma once

// A library file opened for reading without ever blocking: looked at first, opened non-blocking
// (a FIFO has no writer to wait for), then kept only when the descriptor is a regular file. A
// FIFO, a device, a socket or a folder, also behind a symbolic link, is refused before a byte is
// read.
//
//   RegularFile file(folderFd, name);
//   if (file.isOpen()) readFrom(file.fd(), file.status().st_size);

#include <sys/stat.h>

#include <QByteArray>

class RegularFile {
public:
    // path relative to the folder descriptor (AT_FDCWD: the working folder, or an absolute path).
    RegularFile(int folderFd, const QByteArray& path);
    explicit RegularFile(const QByteArray& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return mFd >= 0; }
    int fd() const { return mFd; }
    // The descriptor's own status: the file as opened, not as a later look at the path sees it.
    const struct stat& status() const { return mStatus; }

private:
    int mFd = -1;
    struct stat mStatus {};
};
