#include "engine/io/ZrImageSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

#include "base/ZrRegularFile.h"
#include "engine/io/ZrImageIO.h"

namespace zr::io {

bool ImageSource::open(const std::string& path, std::string& reason, size_t limit) {
    mData.reset();
    mSize = 0;
    mWhole = false;
    mCodec = nullptr;
    RegularFile file;
    if (!file.open(path, &reason)) return false;
    const struct stat& status = file.status();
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
    while (done < size) {
        ssize_t got = ::read(file.fd(), data.get() + done, size - done);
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
    mWhole = done < size || size == fileSize;
    mCodec = codecOf(bytes());
    return true;
}

}  // namespace zr::io
