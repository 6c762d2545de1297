#include "engine/io/ZrAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = size_t(1) << 20;
constexpr int kNameAttempts = 64;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A name that does not depend on the target's, so a long target name cannot push it past the
// file system's limit.
std::string temporaryName(const std::string& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, "/.tessel-save-%d-%016llx.tmp", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(random()));
    return folder + name;
}

}  // namespace

bool isAtomicTemporaryName(const std::string& fileName, int& pid) {
    unsigned long long random = 0;
    int length = 0;
    if (std::sscanf(fileName.c_str(), ".tessel-save-%d-%16llx.tmp%n", &pid, &random, &length) != 2)
        return false;
    // Exactly the form temporaryName writes: the prefix, the pid, '-', 16 hex digits, ".tmp".
    const size_t expected = std::strlen(".tessel-save-") + std::to_string(pid).size() + 1 + 16 + 4;
    return pid > 0 && static_cast<size_t>(length) == fileName.size() && fileName.size() == expected;
}

namespace {

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

ZrAtomicFile::~ZrAtomicFile() { abandon(); }

bool ZrAtomicFile::open(const std::string& target) {
    abandon();
    mTarget = target;
    mFailed = false;
    mError = 0;
    const std::string folder = folderOf(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = temporaryName(folder);
        // 0666 less the umask, as for any new file of the user's.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            mFd = fd;
            mTemporary = std::move(candidate);
            mBuffer.reserve(kBufferSize);
            return true;
        }
        if (errno != EEXIST) return fail();
    }
    mError = EEXIST;
    return false;
}

// Keeps errno as the reason, once.
bool ZrAtomicFile::fail() {
    if (mError == 0) mError = errno;
    mFailed = true;
    return false;
}

bool ZrAtomicFile::write(const void* data, size_t size) {
    if (mFd < 0 || mFailed) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (mBuffer.size() + size <= kBufferSize) {
        mBuffer.insert(mBuffer.end(), bytes, bytes + size);
        return true;
    }
    if (!flush()) return false;
    if (size >= kBufferSize) return writeAll(mFd, bytes, size) || fail();
    mBuffer.insert(mBuffer.end(), bytes, bytes + size);
    return true;
}

bool ZrAtomicFile::flush() {
    if (mFailed) return false;
    const bool written = mBuffer.empty() || writeAll(mFd, mBuffer.data(), mBuffer.size());
    mBuffer.clear();
    return written || fail();
}

void ZrAtomicFile::keepAttributesOfTarget() {
    struct stat target;
    if (::stat(mTarget.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return;
    // Owner and group first: a change of owner may clear the set-id bits the mode then restores.
    // Only the superuser may give a file to another owner; any user may give it one of their groups.
    if (::fchown(mFd, target.st_uid, target.st_gid) != 0)
        (void)::fchown(mFd, static_cast<uid_t>(-1), target.st_gid);
    (void)::fchmod(mFd, target.st_mode & 07777);
}

bool ZrAtomicFile::commit() {
    if (mFd < 0) return false;
    if (!flush() || ::fsync(mFd) != 0) {
        fail();
        abandon();
        return false;
    }
    keepAttributesOfTarget();
    int fd = mFd;
    mFd = -1;
    if (::close(fd) != 0 || ::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
        fail();
        ::unlink(mTemporary.c_str());
        mTemporary.clear();
        return false;
    }
    mTemporary.clear();
    // The rename itself lasts only once the folder is on disk too.
    int folder = ::open(folderOf(mTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void ZrAtomicFile::abandon() {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    if (!mTemporary.empty()) {
        ::unlink(mTemporary.c_str());
        mTemporary.clear();
    }
    mBuffer.clear();
}
