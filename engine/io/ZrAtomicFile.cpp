#include "engine/io/ZrAtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = size_t(1) << 20;
constexpr int kNameAttempts = 64;

// Opens take it shared for as long as they create their file; refuseNewTemporaries takes it
// alone, so that it returns only once none is creating one.
std::shared_mutex& creatingLock() {
    static std::shared_mutex lock;
    return lock;
}
// Under creatingLock.
bool gRefused = false;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

constexpr char kPrefix[] = ".tessel-save-";
constexpr char kSuffix[] = ".tmp";
constexpr size_t kRandomDigits = 16;
// Host names are at most 64 bytes; a longer one is cut, so that the name stays short.
constexpr size_t kMaxHostLength = 64;

// A name that does not depend on the target's, so a long target name cannot push it past the
// file system's limit.
std::string temporaryName(const std::string& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char tail[64];
    std::snprintf(tail, sizeof tail, "-%d-%016llx", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(random()));
    return folder + "/" + kPrefix + atomicTemporaryHost() + tail + kSuffix;
}

bool isDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

bool isRunning(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

const std::string& atomicTemporaryHost() {
    static const std::string host = [] {
        char name[256] = {};
        std::string text = ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
        if (text.empty()) text = "localhost";
        if (text.size() > kMaxHostLength) text.resize(kMaxHostLength);
        for (char& c : text)
            if (!isHostCharacter(c)) c = '_';
        return text;
    }();
    return host;
}

std::optional<ZrTemporaryMaker> atomicTemporaryMaker(const std::string& fileName) {
    const size_t prefix = std::strlen(kPrefix);
    const size_t suffix = std::strlen(kSuffix);
    if (fileName.size() < prefix + 1 + 1 + kRandomDigits + suffix || fileName.rfind(kPrefix, 0) != 0 ||
        !fileName.ends_with(kSuffix))
        return std::nullopt;
    // From the end: "-RANDOM.tmp", then "-PID" (the new form) or the prefix (the earlier one).
    const size_t randomStart = fileName.size() - suffix - kRandomDigits;
    if (fileName[randomStart - 1] != '-') return std::nullopt;
    const std::string random = fileName.substr(randomStart, kRandomDigits);
    if (random.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    const std::string front = fileName.substr(prefix, randomStart - 1 - prefix);
    const size_t dash = front.rfind('-');
    ZrTemporaryMaker maker;
    const std::string pid = dash == std::string::npos ? front : front.substr(dash + 1);
    if (!isDecimal(pid)) return std::nullopt;
    maker.pid = std::stoi(pid);
    if (maker.pid <= 0) return std::nullopt;
    if (dash != std::string::npos) {
        maker.host = front.substr(0, dash);
        if (maker.host.empty() || !std::all_of(maker.host.begin(), maker.host.end(), isHostCharacter))
            return std::nullopt;
    }
    return maker;
}

int removeLeftTemporaries(const std::set<std::string>& folders, ZrLeftBy whose, std::time_t before) {
    const int self = static_cast<int>(::getpid());
    const std::string& host = atomicTemporaryHost();
    int removed = 0;
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            std::optional<ZrTemporaryMaker> maker = atomicTemporaryMaker(entry->d_name);
            if (!maker || maker->host != host) continue;
            const std::string path = folder + "/" + entry->d_name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            // A temporary of a process that runs is still being written (by another job of the
            // same library, say). This process may have the pid of a killed run before it: what
            // that run left is older than `before`.
            bool left = maker->pid == self;
            if (whose == ZrLeftBy::DeadProcesses) left = left ? info.st_mtime < before : !isRunning(maker->pid);
            if (left && ::unlink(path.c_str()) == 0) ++removed;
        }
        ::closedir(dir);
    }
    return removed;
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
    std::shared_lock creating(creatingLock());
    if (gRefused) {
        mError = ECANCELED;
        mFailed = true;
        return false;
    }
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

void refuseNewTemporaries() {
    std::unique_lock creating(creatingLock());
    gRefused = true;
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

bool ZrAtomicFile::commit(const std::function<bool(const std::string& temporary)>& check) {
    if (mFd < 0) return false;
    if (!flush() || ::fsync(mFd) != 0) {
        fail();
        abandon();
        return false;
    }
    if (check && !check(mTemporary)) {
        mFailed = true;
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
