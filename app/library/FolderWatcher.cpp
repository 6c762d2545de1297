#include "app/library/FolderWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>

#include "app/base/ErrorLog.h"
#include "app/library/FileNames.h"

namespace {

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr size_t kEventBufferBytes = size_t(64) << 10;

QByteArray childOf(const QByteArray& folder, const char* name) {
    return folder.isEmpty() ? QByteArray(name) : folder + '/' + name;
}

void addScope(std::vector<ReconcileScope>& scopes, ReconcileScope scope) {
    for (const ReconcileScope& known : scopes)
        if (known == scope) return;
    scopes.push_back(std::move(scope));
}

}  // namespace

FolderWatcher::FolderWatcher(const QString& root, Changed changed, Lost lost)
    : mRoot(encodeFileName(QDir(root).absolutePath())), mChanged(std::move(changed)), mLost(std::move(lost)) {
    mInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    mWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (mInotify < 0 || mWake < 0) {
        errorLog(__FILE__, "inotify is not available; the library is checked by its periodic walk alone");
        if (mInotify >= 0) ::close(mInotify);
        mInotify = -1;
        return;
    }
    mThread = std::thread([this] { run(); });
}

FolderWatcher::~FolderWatcher() {
    if (mThread.joinable()) {
        {
            std::lock_guard lock(mMutex);
            mStopping = true;
        }
        uint64_t one = 1;
        (void)!::write(mWake, &one, sizeof one);
        mThread.join();
    }
    if (mInotify >= 0) ::close(mInotify);
    if (mWake >= 0) ::close(mWake);
}

void FolderWatcher::watch(const QStringList& folders) {
    if (mInotify < 0) return;
    {
        std::lock_guard lock(mMutex);
        for (const QString& folder : folders) {
            QByteArray native = encodeFileName(folder);
            if (native == mRoot)
                mPending.push_back({});
            else if (native.startsWith(mRoot + '/'))
                mPending.push_back(native.mid(mRoot.size() + 1));
        }
    }
    uint64_t one = 1;
    (void)!::write(mWake, &one, sizeof one);
}

size_t FolderWatcher::watchCount() {
    std::lock_guard lock(mMutex);
    return mFolders.size();
}

void FolderWatcher::watchNow(const QString& folder) {
    if (mInotify < 0) return;
    QByteArray native = encodeFileName(folder);
    bool limitBefore = mLimitReached;
    {
        std::lock_guard lock(mMutex);
        if (native == mRoot)
            addWatch({});
        else if (native.startsWith(mRoot + '/'))
            addWatch(native.mid(mRoot.size() + 1));
    }
    if (!limitBefore && mLimitReached) mLost();
}

void FolderWatcher::run() {
    pollfd fds[2] = {{mInotify, POLLIN, 0}, {mWake, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            (void)!::read(mWake, &count, sizeof count);
            {
                std::lock_guard lock(mMutex);
                if (mStopping) return;
            }
            addWatches();
        }
        if (fds[0].revents & POLLIN) readEvents();
    }
}

void FolderWatcher::addWatches() {
    std::vector<QByteArray> pending;
    {
        std::lock_guard lock(mMutex);
        pending.swap(mPending);
    }
    // Told once, when the limit is first reached: a reconcile then watches again and must not
    // be told again for the same folders.
    bool limitBefore = mLimitReached;
    {
        std::lock_guard lock(mMutex);
        for (const QByteArray& relative : pending) addWatch(relative);
    }
    if (!limitBefore && mLimitReached) mLost();
}

void FolderWatcher::addWatch(const QByteArray& relative) {
    QByteArray path = relative.isEmpty() ? mRoot : mRoot + '/' + relative;
    int wd = ::inotify_add_watch(mInotify, path.constData(), kFolderEvents);
    if (wd < 0) {
        if (errno == ENOSPC && !mLimitReached.exchange(true))
            errorLog(__FILE__, "The inotify watch limit is reached; folders beyond it are seen by the periodic walk");
        return;
    }
    // A folder moved within the library keeps its descriptor: this names its new place.
    mFolders[wd] = relative;
}

void FolderWatcher::readEvents() {
    alignas(inotify_event) static thread_local char buffer[kEventBufferBytes];
    std::vector<ReconcileScope> scopes;
    bool lost = false;
    for (;;) {
        ssize_t length = ::read(mInotify, buffer, sizeof buffer);
        if (length <= 0) break;
        std::lock_guard lock(mMutex);
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                lost = true;
                continue;
            }
            auto folder = mFolders.find(event->wd);
            if (folder == mFolders.end()) continue;
            const QByteArray relative = folder->second;
            if (event->mask & IN_IGNORED) {
                mFolders.erase(folder);
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The root itself going is the whole library; a folder below it is told by its
                // parent's event.
                if (relative.isEmpty()) addScope(scopes, {QString(), true});
                continue;
            }
            if (event->len == 0 || event->name[0] == '\0' || event->name[0] == '.') continue;
            QByteArray child = childOf(relative, event->name);
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) addWatch(child);
                if (event->mask & (IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE))
                    addScope(scopes, {decodeFileName(child), true});
                continue;
            }
            addScope(scopes, {decodeFileName(relative), false});
        }
    }
    if (lost) mLost();
    if (!scopes.empty()) mChanged(std::move(scopes));
}
