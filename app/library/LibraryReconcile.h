#pragma once

// Brings what the index knows of a library in line with its folders. The folders are walked
// with stat alone: a file whose size, mtime, ctime and inode are those the index holds is not
// opened. A file that vanished from one name while a file of the same inode, size and mtime
// appeared under another was moved or renamed: it keeps what the index knows of it, with no
// header read. Only new and changed files are opened, by a small pool of threads, each reading
// the file's head (PhotoHeader.h); dates of formats other than JPEG come from the helper
// process (CaptureTime.h), as the listing has always read them.
//
// The results come in batches (deliver): the moves and removals first, then every
// kReconcileBatch headers read, each with the count of headers read so far and to read in all,
// so that the index takes each batch in one transaction and the grid in one change.
//
// A scope limits the walk to the folders an event named: the folder's own files, or everything
// below it. The whole library is the scope {"", true}.
//
// Only regular files are photos; a FIFO, a device or a socket, also behind a link, is left out
// without being opened; links to folders are not followed; hidden files and folders are left out.

#include <atomic>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/library/LibraryIndex.h"
#include "app/library/Photo.h"

inline constexpr int kReconcileBatch = 256;

struct ReconcileScope {
    QString folder;  // relative to the root; empty for the root
    bool recursive = true;

    bool operator==(const ReconcileScope&) const = default;
};

struct ReconcileOutcome {
    bool rootFound = false;
    bool finished = false;  // not stopped on the way
    QStringList folders;    // every folder the walk went through, absolute (for the watcher)
};

using ReconcileDelivery = std::function<void(IndexBatch&& batch, int done, int total)>;
// Called with each folder (absolute) before it is listed: the watcher's watchNow.
using ReconcileEntering = std::function<void(const QString& folder)>;

// known: what the index holds (any order; photos outside the scopes are left alone). Blocks;
// any thread but the GUI's. stop ends the walk and the reads early.
ReconcileOutcome reconcileLibrary(const QString& root, const std::vector<ReconcileScope>& scopes,
                                  const std::vector<Photo>& known, const QString& helperProgram,
                                  const std::atomic<bool>& stop, const ReconcileDelivery& deliver,
                                  const ReconcileEntering& entering = {});

// Files whose headers this process has read since it started, for the tests and the benchmarks.
quint64 headerReadCount();
