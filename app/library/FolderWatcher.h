#pragma once

// Hears of changes below a library root through inotify, one watch per folder on one
// descriptor (a watcher per folder runs out of descriptors at thousands of folders): files
// created, deleted, moved in or out, written and closed, or their attributes changed, and
// folders appearing (watched at once), vanishing or moving. Each burst of events read at once
// is told as the scopes to reconcile (LibraryReconcile.h): a folder's own files for a file's
// event, everything below a folder that appeared, vanished or moved.
//
// Events the kernel dropped (IN_Q_OVERFLOW) and folders that cannot be watched (the user's
// inotify watch limit) are told as lost: then only a reconcile of the whole library is sure.
//
//   FolderWatcher watcher(root, [](std::vector<ReconcileScope> scopes) { ... },
//                         [] { /* reconcile everything */ });
//   watcher.watch(outcome.folders);
//
// The watcher reads on a thread of its own; both callbacks run there.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QStringList>

#include "app/library/LibraryReconcile.h"

class FolderWatcher {
public:
    using Changed = std::function<void(std::vector<ReconcileScope> scopes)>;
    using Lost = std::function<void()>;

    FolderWatcher(const QString& root, Changed changed, Lost lost);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // False when inotify is not to be had at all.
    bool isWatching() const { return mInotify >= 0; }
    // Adds watches for these folders (absolute, the root or below it); those watched already stay.
    // Any thread; the watches are added on the watcher's thread.
    void watch(const QStringList& folders);
    // The same for one folder, at once, on the calling thread: a walk watches each folder before
    // it lists it, so that no change between the listing and the watch goes unheard.
    void watchNow(const QString& folder);
    // True once a folder could not be watched for the watch limit.
    bool limitReached() const { return mLimitReached; }
    // Folders watched now.
    size_t watchCount();

private:
    void run();
    void addWatches();
    void addWatch(const QByteArray& relative);  // mMutex held
    void readEvents();

    QByteArray mRoot;
    Changed mChanged;
    Lost mLost;
    int mInotify = -1;
    int mWake = -1;
    std::mutex mMutex;
    std::vector<QByteArray> mPending;     // relative folders to watch; guarded by mMutex
    bool mStopping = false;               // guarded by mMutex
    std::unordered_map<int, QByteArray> mFolders;  // watch descriptor -> relative folder; mMutex
    std::atomic<bool> mLimitReached{false};
    std::thread mThread;
};
