#include "app/library/LibraryReconcile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <unordered_map>

#include <QDir>
#include <QHash>

#include "app/library/CaptureTime.h"
#include "app/library/FileNames.h"
#include "app/library/PhotoFormats.h"
#include "app/library/PhotoHeader.h"
#include "base/ZrRegularFile.h"
#include "engine/io/ZrEditRecord.h"

namespace {

constexpr qint64 kNsPerSecond = 1'000'000'000;
// Header reads at once: enough to hide the latency of a disc, few enough that the pool's
// buffers (one head each) stay small.
constexpr unsigned kMaxReaders = 4;

std::atomic<quint64> gHeaderReads{0};

// A folder being listed, by its descriptor, so that every entry is looked at relative to it.
class FolderListing {
public:
    FolderListing(int rootFd, const QByteArray& relative) {
        int fd = relative.isEmpty()
                     ? ::dup(rootFd)
                     : ::openat(rootFd, relative.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        mDir = ::fdopendir(fd);
        if (!mDir) ::close(fd);
    }
    ~FolderListing() {
        if (mDir) ::closedir(mDir);
    }
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    bool isOpen() const { return mDir != nullptr; }
    // The next entry's name; nullptr at the end.
    const char* next() {
        if (!mDir) return nullptr;
        const dirent* entry = ::readdir(mDir);
        return entry ? entry->d_name : nullptr;
    }
    int fd() const { return mDir ? ::dirfd(mDir) : -1; }

private:
    DIR* mDir = nullptr;
};

struct Found {
    QString id;
    struct stat status {};
};

void setStamp(Photo& photo, const struct stat& status) {
    photo.modified = status.st_mtim.tv_sec;
    photo.modifiedNs = qint64(status.st_mtim.tv_sec) * kNsPerSecond + status.st_mtim.tv_nsec;
    photo.changedNs = qint64(status.st_ctim.tv_sec) * kNsPerSecond + status.st_ctim.tv_nsec;
    photo.size = status.st_size;
    photo.inode = quint64(status.st_ino);
}

void setPlace(Photo& photo, const QString& root, const QString& id) {
    photo.id = id;
    photo.path = root + '/' + id;
    qsizetype slash = id.indexOf('/');
    photo.album = slash > 0 ? id.left(slash) : QString();
}

bool sameStamp(const Photo& known, const struct stat& status) {
    Photo now;
    setStamp(now, status);
    return known.size == now.size && known.modifiedNs == now.modifiedNs && known.changedNs == now.changedNs &&
           known.inode == now.inode;
}

QByteArray childOf(const QByteArray& folder, const QByteArray& name) {
    return folder.isEmpty() ? name : folder + '/' + name;
}

// The scopes without those another one covers; the whole library alone when it is asked for.
std::vector<ReconcileScope> simplified(std::vector<ReconcileScope> scopes) {
    auto covers = [](const ReconcileScope& outer, const ReconcileScope& inner) {
        if (!outer.recursive) return outer == inner;
        return outer.folder.isEmpty() || inner.folder == outer.folder || inner.folder.startsWith(outer.folder + '/');
    };
    std::vector<ReconcileScope> kept;
    for (size_t i = 0; i < scopes.size(); ++i) {
        bool covered = false;
        for (size_t j = 0; j < scopes.size() && !covered; ++j)
            covered = i != j && covers(scopes[j], scopes[i]) && !(scopes[i] == scopes[j] && j > i);
        if (!covered) kept.push_back(scopes[i]);
    }
    return kept;
}

bool inScope(const QString& id, const ReconcileScope& scope) {
    if (scope.recursive) return scope.folder.isEmpty() || id.startsWith(scope.folder + '/');
    qsizetype slash = id.lastIndexOf('/');
    return slash < 0 ? scope.folder.isEmpty() : QStringView(id).left(slash) == scope.folder;
}

// Walks one scope with stat alone.
void walk(int rootFd, const QString& rootPath, const ReconcileScope& scope, const std::atomic<bool>& stop,
          const ReconcileEntering& entering, std::vector<Found>& found, QStringList& folders) {
    std::vector<QByteArray> pending{encodeFileName(scope.folder)};
    while (!pending.empty() && !stop) {
        QByteArray relative = std::move(pending.back());
        pending.pop_back();
        QString path = relative.isEmpty() ? rootPath : rootPath + '/' + decodeFileName(relative);
        if (entering) entering(path);
        FolderListing folder(rootFd, relative);
        if (!folder.isOpen()) continue;
        if (scope.recursive) folders << path;
        while (const char* entry = folder.next()) {
            if (entry[0] == '.') continue;  // hidden files and folders, "." and ".."
            struct stat status {};
            if (::fstatat(folder.fd(), entry, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            QByteArray name(entry);
            if (S_ISDIR(status.st_mode)) {
                // Folders are entered only as themselves: a link to one is not followed, so no
                // loop of links makes the walk endless.
                if (scope.recursive) pending.push_back(childOf(relative, name));
                continue;
            }
            QString fileName = decodeFileName(name);
            if (!isListedPhotoName(fileName)) continue;
            // A link counts as what it leads to; only regular files are photos.
            if (S_ISLNK(status.st_mode) && ::fstatat(folder.fd(), entry, &status, 0) != 0) continue;
            if (!S_ISREG(status.st_mode)) continue;
            found.push_back({decodeFileName(childOf(relative, name)), status});
        }
    }
}

// Reads one new or changed file. A file that cannot be opened now is listed by its file time.
IndexedPhoto readPhoto(const QString& root, const Found& file, bool& wantsHelperDate) {
    IndexedPhoto indexed;
    Photo& photo = indexed.photo;
    setPlace(photo, root, file.id);
    setStamp(photo, file.status);
    photo.captureTime = photo.modified * 1000;
    wantsHelperDate = false;
    zr::RegularFile opened;
    QByteArray native = encodeFileName(photo.path);
    if (!opened.open(native.constData())) return indexed;
    ++gHeaderReads;
    setStamp(photo, opened.status());
    photo.captureTime = photo.modified * 1000;
    PhotoHeader header = readPhotoHeader(opened.fd(), photo.size);
    indexed.format = header.format;
    photo.width = header.width;
    photo.height = header.height;
    photo.orientation = header.orientation;
    if (header.captureTime) photo.captureTime = *header.captureTime;
    wantsHelperDate = !header.format.isEmpty() && header.format != "jpeg";
    if (header.mayHoldEditRecord) {
        ZrEditRecordRead record = readEditRecord(native.toStdString());
        if (record.record) {
            indexed.editOriginal = QString::fromStdString(record.record->origin.original);
            indexed.editRecipe = QString::fromStdString(record.record->recipe);
            photo.edited = true;
        }
    }
    return indexed;
}

void readChunk(const QString& root, const std::vector<const Found*>& chunk, const QString& helperProgram,
               const std::atomic<bool>& stop, std::vector<IndexedPhoto>& out) {
    out.assign(chunk.size(), {});
    std::vector<char> wantsHelper(chunk.size(), 0);
    std::atomic<size_t> next{0};
    auto reader = [&] {
        for (size_t i = next++; i < chunk.size() && !stop; i = next++) {
            bool helper = false;
            out[i] = readPhoto(root, *chunk[i], helper);
            wantsHelper[i] = helper;
        }
    };
    unsigned readers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxReaders);
    std::vector<std::thread> pool;
    for (unsigned r = 1; r < readers && r < chunk.size(); ++r) pool.emplace_back(reader);
    reader();
    for (std::thread& thread : pool) thread.join();
    if (helperProgram.isEmpty() || stop) return;
    std::vector<QString> paths;
    for (size_t i = 0; i < chunk.size(); ++i)
        if (wantsHelper[i]) paths.push_back(out[i].photo.path);
    if (paths.empty()) return;
    QHash<QString, qint64> times = captureTimesInHelper(helperProgram, paths);
    for (size_t i = 0; i < chunk.size(); ++i)
        if (wantsHelper[i]) out[i].photo.captureTime = times.value(out[i].photo.path, out[i].photo.captureTime);
}

struct InodeKey {
    quint64 inode;
    qint64 size;
    qint64 modifiedNs;
    bool operator==(const InodeKey&) const = default;
};

struct InodeKeyHash {
    size_t operator()(const InodeKey& key) const {
        return std::hash<quint64>()(key.inode) ^ (std::hash<qint64>()(key.size) << 1) ^
               (std::hash<qint64>()(key.modifiedNs) << 2);
    }
};

}  // namespace

quint64 headerReadCount() {
    return gHeaderReads.load();
}

ReconcileOutcome reconcileLibrary(const QString& root, const std::vector<ReconcileScope>& requested,
                                  const std::vector<Photo>& known, const QString& helperProgram,
                                  const std::atomic<bool>& stop, const ReconcileDelivery& deliver,
                                  const ReconcileEntering& entering) {
    ReconcileOutcome outcome;
    QString rootPath = QDir(root).absolutePath();
    int rootFd = ::open(encodeFileName(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return outcome;
    outcome.rootFound = true;
    std::vector<ReconcileScope> scopes = simplified(requested);
    std::vector<Found> found;
    for (const ReconcileScope& scope : scopes) walk(rootFd, rootPath, scope, stop, entering, found, outcome.folders);
    ::close(rootFd);
    if (stop) return outcome;

    QHash<QString, const Photo*> knownInScope;
    for (const Photo& photo : known)
        if (std::any_of(scopes.begin(), scopes.end(), [&](const ReconcileScope& s) { return inScope(photo.id, s); }))
            knownInScope.insert(photo.id, &photo);

    std::vector<const Found*> toRead;
    std::vector<const Found*> unknown;
    for (const Found& file : found) {
        auto match = knownInScope.find(file.id);
        if (match == knownInScope.end()) {
            unknown.push_back(&file);
            continue;
        }
        if (!sameStamp(**match, file.status)) toRead.push_back(&file);
        knownInScope.erase(match);  // seen
    }
    // What is left of the known photos vanished from its name; a new name with its inode, size
    // and mtime is the same file moved.
    std::unordered_map<InodeKey, const Photo*, InodeKeyHash> vanished;
    for (const Photo* photo : std::as_const(knownInScope))
        vanished.emplace(InodeKey{photo->inode, photo->size, photo->modifiedNs}, photo);
    IndexBatch moves;
    for (const Found* file : unknown) {
        Photo now;
        setStamp(now, file->status);
        auto match = vanished.find(InodeKey{now.inode, now.size, now.modifiedNs});
        if (match == vanished.end() || match->second == nullptr) {
            toRead.push_back(file);
            continue;
        }
        Photo moved = *match->second;
        moves.moved.emplace_back(moved.id, Photo());
        setPlace(moved, rootPath, file->id);
        setStamp(moved, file->status);
        moves.moved.back().second = std::move(moved);
        match->second = nullptr;  // claimed
    }
    for (const auto& [key, photo] : vanished)
        if (photo) moves.removed << photo->id;
    int total = int(toRead.size());
    deliver(std::move(moves), 0, total);

    for (size_t start = 0; start < toRead.size() && !stop; start += kReconcileBatch) {
        size_t end = std::min(toRead.size(), start + size_t(kReconcileBatch));
        std::vector<const Found*> chunk(toRead.begin() + ptrdiff_t(start), toRead.begin() + ptrdiff_t(end));
        IndexBatch batch;
        readChunk(rootPath, chunk, helperProgram, stop, batch.read);
        if (stop) break;
        deliver(std::move(batch), int(end), total);
    }
    outcome.finished = !stop;
    return outcome;
}
