#include "app/cli/ArgumentFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ZrRegularFile.h"

namespace cli {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0) ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a pipe";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    return "is not a regular file";
}

std::string tooLarge(size_t limit) { return "larger than " + std::to_string(limit) + " bytes"; }

// Reads to the end, or until more than limit bytes came (then false, with the reason).
bool readAll(int fd, size_t limit, std::string& text, std::string& error) {
    constexpr size_t kChunk = size_t(1) << 16;
    text.clear();
    for (;;) {
        const size_t at = text.size();
        text.resize(at + kChunk);
        ssize_t got = ::read(fd, text.data() + at, kChunk);
        if (got < 0 && errno == EINTR) {
            text.resize(at);
            continue;
        }
        if (got < 0) {
            error = std::string("cannot read the file: ") + std::strerror(errno);
            return false;
        }
        text.resize(at + static_cast<size_t>(got));
        if (text.size() > limit) {
            error = tooLarge(limit);
            return false;
        }
        if (got == 0) return true;
    }
}

bool readAll(std::istream& in, size_t limit, std::string& text, std::string& error) {
    constexpr size_t kChunk = size_t(1) << 16;
    text.clear();
    while (in) {
        const size_t at = text.size();
        text.resize(at + kChunk);
        in.read(text.data() + at, static_cast<std::streamsize>(kChunk));
        text.resize(at + static_cast<size_t>(in.gcount()));
        if (text.size() > limit) {
            error = tooLarge(limit);
            return false;
        }
    }
    if (in.bad()) {
        error = "cannot read standard input";
        return false;
    }
    return true;
}

// Opens without waiting: a FIFO opened for reading would wait for a writer, a device may never
// end. The descriptor's own status decides, whatever the path named when it was looked at.
int openWithoutBlocking(const std::string& path, struct stat& status, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::string("cannot open the file: ") + std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &status) != 0) {
        error = std::string("cannot open the file: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string normalised(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return (absolute.empty() ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

}  // namespace

bool readRecipeFile(const std::string& path, std::string& text, std::string& error) {
    zr::RegularFile file;
    std::string reason;
    if (!file.open(path, &reason)) {
        const mode_t refused = file.status().st_mode;
        error = refused != 0 && !S_ISREG(refused) ? reason : "cannot open the file: " + reason;
        return false;
    }
    if (!file.readAll(kMaxRecipeFileBytes, text, &reason)) {
        error = reason;
        return false;
    }
    return true;
}

bool readFileList(const std::string& source, std::istream& standardInput,
                  const std::vector<std::string>& earlier, FileList& list, std::string& error) {
    std::string text;
    if (source == "-") {
        if (!readAll(standardInput, kMaxFileListBytes, text, error)) return false;
    } else {
        struct stat status {};
        Descriptor probe(openWithoutBlocking(source, status, error));
        if (probe.get() < 0) return false;
        if (S_ISREG(status.st_mode)) {
            if (static_cast<uint64_t>(status.st_size) > kMaxFileListBytes) {
                error = tooLarge(kMaxFileListBytes);
                return false;
            }
            if (!readAll(probe.get(), kMaxFileListBytes, text, error)) return false;
        } else if (S_ISFIFO(status.st_mode)) {
            // A named pipe is read as its writer writes: opened again, now waiting for the
            // writer, and read until it closes. A non-blocking read would end at once.
            Descriptor pipe(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
            if (pipe.get() < 0 || ::fstat(pipe.get(), &status) != 0) {
                error = std::string("cannot open the file: ") + std::strerror(errno);
                return false;
            }
            if (!S_ISFIFO(status.st_mode) && !S_ISREG(status.st_mode)) {
                error = kindOf(status.st_mode) + ", not a list of paths";
                return false;
            }
            if (!readAll(pipe.get(), kMaxFileListBytes, text, error)) return false;
        } else {
            error = kindOf(status.st_mode) + ", not a list of paths";
            return false;
        }
    }

    std::unordered_set<std::string> seen;
    for (const std::string& path : earlier) seen.insert(normalised(path));
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        ++lineNumber;
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\0') != std::string::npos) {
            error = "line " + std::to_string(lineNumber) +
                    " holds a NUL byte; give one path a line (find -print, not -print0)";
            return false;
        }
        if (line.size() > kMaxListedPathBytes) {
            error = "line " + std::to_string(lineNumber) + " is longer than " +
                    std::to_string(kMaxListedPathBytes) + " bytes, more than a path can be";
            return false;
        }
        if (line.empty()) continue;
        if (!seen.insert(normalised(line)).second) {
            ++list.repeated;
            continue;
        }
        list.paths.push_back(std::move(line));
    }
    return true;
}

}  // namespace cli
