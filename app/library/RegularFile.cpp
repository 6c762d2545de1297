#include "app/library/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

RegularFile::RegularFile(int folderFd, const QByteArray& path) {
    // Looked at first, so that not even opening a device happens; the descriptor's status then
    // decides, in case the path was swapped in between.
    if (::fstatat(folderFd, path.constData(), &mStatus, 0) != 0 || !S_ISREG(mStatus.st_mode)) return;
    int fd = ::openat(folderFd, path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (::fstat(fd, &mStatus) != 0 || !S_ISREG(mStatus.st_mode)) {
        ::close(fd);
        return;
    }
    mFd = fd;
}

RegularFile::RegularFile(const QByteArray& path) : RegularFile(AT_FDCWD, path) {}

RegularFile::~RegularFile() {
    if (mFd >= 0) ::close(mFd);
}
