#include "app/base/PhotoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>

#include "engine/io/ZrImageIO.h"

namespace {

constexpr qint64 kMaxBytes = qint64(kZrMaxFileBytes);

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    if (S_ISSOCK(mode)) return "is a socket";
    return "is not a regular file";
}

}  // namespace

PhotoFile::PhotoFile(const QString& path) : PhotoFile(QFile::encodeName(path)) {}

PhotoFile::PhotoFile(const QByteArray& native) : mPath(QFile::decodeName(native)) {
    // Looked at first, so that not even opening a device happens; the descriptor's own status
    // then decides, in case the path was swapped in between.
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        fail(systemError());
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        fail(kindOf(status.st_mode));
        return;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(systemError());
        return;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        fail(S_ISREG(status.st_mode) ? systemError() : kindOf(status.st_mode));
        ::close(fd);
        return;
    }
    if (status.st_size > kMaxBytes) {
        fail("the file is larger than 1 GiB");
        ::close(fd);
        return;
    }
    mFd = fd;
    mSize = status.st_size;
}

PhotoFile::~PhotoFile() {
    if (mFd >= 0) ::close(mFd);
}

qint64 PhotoFile::read(char* data, qint64 capacity) {
    if (mFd < 0) return -1;
    for (;;) {
        const ssize_t got = ::read(mFd, data, size_t(capacity));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(systemError());
        mRead += got;
        if (mRead > kMaxBytes) return fail("the file grew larger than 1 GiB");
        return got;
    }
}

qint64 PhotoFile::fail(const QString& reason) {
    mFailure = mPath + ": " + reason;
    return -1;
}
