#include "base/ZrRegularFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zr {

namespace {

void tell(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

}  // namespace

std::string notRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a pipe, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    return "is not a regular file";
}

RegularFile::~RegularFile() {
    close();
}

void RegularFile::close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
}

bool RegularFile::open(const char* path, std::string* reason, int folderFd) {
    close();
    mStatus = {};
    if (::fstatat(folderFd, path, &mStatus, 0) != 0) {
        tell(reason, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(mStatus.st_mode)) {
        tell(reason, notRegularReason(mStatus.st_mode));
        return false;
    }
    int fd = ::openat(folderFd, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        tell(reason, std::strerror(errno));
        return false;
    }
    if (::fstat(fd, &mStatus) != 0 || !S_ISREG(mStatus.st_mode)) {
        tell(reason, S_ISREG(mStatus.st_mode) ? std::strerror(errno) : notRegularReason(mStatus.st_mode));
        ::close(fd);
        return false;
    }
    mFd = fd;
    return true;
}

bool RegularFile::readAll(size_t limit, std::string& bytes, std::string* reason) {
    bytes.clear();
    if (mFd < 0) {
        tell(reason, "the file is not open");
        return false;
    }
    const off_t announced = mStatus.st_size;
    if (announced > 0 && static_cast<unsigned long long>(announced) > limit) {
        tell(reason, "the file is larger than " + std::to_string(limit) + " bytes");
        return false;
    }
    // One byte more than allowed is asked for, so that a file that grew past the limit shows.
    bytes.resize(std::min(limit, static_cast<size_t>(announced > 0 ? announced : 0)) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > limit) break;
            bytes.resize(std::min(limit + 1, bytes.size() * 2));
        }
        ssize_t got = ::read(mFd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            tell(reason, std::strerror(errno));
            bytes.clear();
            return false;
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    if (filled > limit) {
        tell(reason, "the file is larger than " + std::to_string(limit) + " bytes");
        bytes.clear();
        return false;
    }
    bytes.resize(filled);
    return true;
}

}  // namespace zr
