#include "app/library/LibraryScan.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "app/library/CaptureTime.h"
#include "app/library/FileNames.h"
#include "app/library/PhotoFormats.h"
#include "base/ZrRegularFile.h"

namespace {

constexpr qint64 kNsPerSecond = 1'000'000'000;

// A folder being listed, by its descriptor, so that every entry is looked at and opened
// relative to it.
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

void setFileTimes(Photo& photo, const struct stat& status) {
    photo.modified = status.st_mtim.tv_sec;
    photo.modifiedNs = qint64(status.st_mtim.tv_sec) * kNsPerSecond + status.st_mtim.tv_nsec;
    photo.size = status.st_size;
}

}  // namespace

LibraryScan scanLibrary(const QString& root, const QHash<QString, Photo>& previous, const QString& helperProgram) {
    LibraryScan scan;
    std::vector<size_t> forHelper;  // photos whose dates the helper reads
    QString rootPath = QDir(root).absolutePath();
    scan.folders << rootPath;
    int rootFd = ::open(encodeFileName(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return scan;
    scan.rootFound = true;
    // Folders are entered only as themselves: a link to a folder is not followed, so no loop of
    // links can make the walk endless.
    std::vector<QByteArray> pending{QByteArray()};
    while (!pending.empty()) {
        QByteArray relative = pending.back();
        pending.pop_back();
        FolderListing folder(rootFd, relative);
        while (const char* entry = folder.next()) {
            if (entry[0] == '.') continue;  // hidden files and folders, "." and ".."
            QByteArray name(entry);
            QByteArray idBytes = relative.isEmpty() ? name : relative + '/' + name;
            struct stat status {};
            if (::fstatat(folder.fd(), entry, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(status.st_mode)) {
                pending.push_back(idBytes);
                scan.folders << rootPath + '/' + decodeFileName(idBytes);
                continue;
            }
            if (!isListedPhotoName(decodeFileName(name))) continue;
            // A link counts as what it leads to; only regular files are photos (a FIFO or a
            // device named like one is never opened).
            if (S_ISLNK(status.st_mode) && ::fstatat(folder.fd(), entry, &status, 0) != 0) continue;
            if (!S_ISREG(status.st_mode)) continue;
            Photo photo;
            photo.id = decodeFileName(idBytes);
            photo.path = rootPath + '/' + photo.id;
            qsizetype slash = photo.id.indexOf('/');
            if (slash > 0) photo.album = photo.id.left(slash);
            setFileTimes(photo, status);
            auto known = previous.constFind(photo.id);
            if (known != previous.constEnd() && known->sameContent(photo)) {
                photo.captureTime = known->captureTime;
                scan.photos.push_back(std::move(photo));
                continue;
            }
            photo.captureTime = photo.modified * 1000;
            zr::RegularFile file;
            if (!file.open(name.constData(), nullptr, folder.fd())) {
                // Not readable now (its permissions): listed by its file time all the same.
                scan.photos.push_back(std::move(photo));
                continue;
            }
            setFileTimes(photo, file.status());
            photo.captureTime = photo.modified * 1000;
            ZrExifFields exif;
            if (zrReadJpegExifFields(file.fd(), exif)) {
                photo.captureTime = captureTimeOf(exif).value_or(photo.captureTime);
            } else if (!helperProgram.isEmpty()) {
                forHelper.push_back(scan.photos.size());
            }
            scan.photos.push_back(std::move(photo));
        }
    }
    ::close(rootFd);
    if (!forHelper.empty()) {
        std::vector<QString> paths;
        for (size_t index : forHelper) paths.push_back(scan.photos[index].path);
        QHash<QString, qint64> times = captureTimesInHelper(helperProgram, paths);
        for (size_t index : forHelper) {
            Photo& photo = scan.photos[index];
            photo.captureTime = times.value(photo.path, photo.captureTime);
        }
    }
    std::sort(scan.photos.begin(), scan.photos.end());
    return scan;
}
