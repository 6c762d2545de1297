/*
 * Reads a regular file, up to a byte limit, into one heap buffer and picks the codec from what was
 * read. open() forgets the previous file first and sets the members again after its last check, so
 * a failed call leaves no bytes and a null codec. bytes() hands out the buffer's raw pointer,
 * which dangles once open() runs again or the source is destroyed.
 */
#include "engine/io/ZrImageSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/ZrImageIO.h"

namespace zr::io {
namespace {

// Owns a descriptor so that the early returns in open() close it. Copying is deleted because two
// owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd() {
        if (mFd >= 0) ::close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

std::string notRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a pipe, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    return "is not a regular file";
}

}  // namespace

bool ImageSource::open(const std::string& path, std::string& reason, size_t limit) {
    mData.reset();
    mSize = 0;
    mWhole = false;
    mCodec = nullptr;
    // Checked before opening: opening a FIFO for reading waits for a writer. O_NONBLOCK covers
    // the path being swapped for one in between; the descriptor's own status decides.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = notRegular(status.st_mode);
        return false;
    }
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (::fstat(fd.get(), &status) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = notRegular(status.st_mode);
        return false;
    }
    if (status.st_size <= 0) {
        reason = "the file is empty";
        return false;
    }
    if (static_cast<uint64_t>(status.st_size) > kZrMaxFileBytes) {
        reason = "the file is larger than 1 GiB";
        return false;
    }
    const size_t fileSize = static_cast<size_t>(status.st_size);
    const size_t size = std::min(fileSize, limit);
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (!data) {
        reason = std::strerror(ENOMEM);
        return false;
    }
    size_t done = 0;
    // read() may deliver less than asked, so the loop goes on from done; 0 means end of file.
    while (done < size) {
        ssize_t got = ::read(fd.get(), data.get() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    // A file that shrank while being read is read as far as it goes.
    if (done == 0) {
        reason = "the file is empty";
        return false;
    }
    mData = std::move(data);
    mSize = done;
    // With a limit of 4096 on a 10000-byte file, a full read gives false; had the file shrunk to
    // 3000, done < size shows its end was reached.
    mWhole = done < size || size == fileSize;
    // Needs mData and mSize set, since bytes() is built from them.
    mCodec = codecOf(bytes());
    return true;
}

}  // namespace zr::io
