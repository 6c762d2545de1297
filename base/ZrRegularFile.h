#pragma once

// A file opened for reading without ever waiting: looked at first, so that not even opening a
// device happens, opened non-blocking (a FIFO has no writer to wait for), then kept only when
// the descriptor itself is a regular file, in case the path was swapped in between. A FIFO, a
// device, a socket or a folder, also behind a symbolic link, is refused before a byte is read.
// Every file the program reads on the user's behalf (photos, recipes, caches, sidecars) comes
// through here, so that none can hang it or feed it without end.
//
//   zr::RegularFile file;
//   std::string bytes, reason;
//   if (!file.open(path, &reason) || !file.readAll(kLimit, bytes, &reason)) report(reason);

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace zr {

// Why a file of that mode is not read: "is a pipe, not a regular file", and so on.
std::string notRegularReason(mode_t mode);

class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // path relative to the folder descriptor (AT_FDCWD: the working folder, or an absolute
    // path). False, with the reason when asked for, when it is no readable regular file.
    bool open(const char* path, std::string* reason = nullptr, int folderFd = AT_FDCWD);
    bool open(const std::string& path, std::string* reason = nullptr) { return open(path.c_str(), reason); }

    void close();
    bool isOpen() const { return mFd >= 0; }
    int fd() const { return mFd; }
    // The descriptor's own status: the file as opened, not as a later look at the path sees it.
    // After a refusal it holds the mode that was refused, or zeros when the path could not be
    // looked at.
    const struct stat& status() const { return mStatus; }

    // The file's bytes from the current offset: false, with the reason, when it holds more than
    // limit bytes (also when it grew past it while being read) or a read fails.
    bool readAll(size_t limit, std::string& bytes, std::string* reason = nullptr);

private:
    int mFd = -1;
    struct stat mStatus {};
};

}  // namespace zr
