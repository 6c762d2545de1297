/*
 * Walks the library folder, collects photos with a capture time from the cheapest source that has
 * one, and sorts them at the end. Dates that need the helper are gathered during the walk and
 * asked for in one call.
 */
#include "app/library/LibraryScan.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>

#include "app/library/CaptureTime.h"
#include "app/library/PhotoFormats.h"

namespace {

// Looks at the first two bytes, so a JPEG under another extension still counts as one.
bool isJpegFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == QByteArray("\xFF\xD8", 2);
}

}  // namespace

LibraryScan scanLibrary(const QString& root, const QHash<QString, Photo>& previous, const QString& helperProgram) {
    LibraryScan scan;
    std::vector<size_t> forHelper;  // photos whose dates the helper reads
    QDir rootDir(root);
    QString rootPath = rootDir.absolutePath();
    scan.folders << rootPath;
    QDirIterator it(rootPath, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QFileInfo info = it.fileInfo();
        // A hidden folder's files come here too; any hidden component leaves the file out.
        QString id = rootDir.relativeFilePath(info.absoluteFilePath());
        if (id.startsWith('.') || id.contains("/.")) continue;
        if (info.isDir()) {
            scan.folders << info.absoluteFilePath();
            continue;
        }
        if (!isListedPhotoName(info.fileName())) continue;
        Photo photo;
        photo.id = id;
        photo.path = info.absoluteFilePath();
        qsizetype slash = id.indexOf('/');
        // The album is the top folder: "Trips/2020/a.jpg" belongs to "Trips", while a photo
        // directly in the root gets none here.
        if (slash > 0) photo.album = id.left(slash);
        photo.modified = info.lastModified().toSecsSinceEpoch();
        photo.size = info.size();
        auto known = previous.constFind(id);
        // The comparison needs photo.modified and photo.size, so both are filled in before it.
        if (known != previous.constEnd() && known->sameContent(photo)) {
            photo.captureTime = known->captureTime;
        } else if (std::optional<qint64> time = jpegCaptureTime(photo.path)) {
            photo.captureTime = *time;
        } else {
            // Capture times are in milliseconds, file times in seconds. This value stands unless
            // the helper finds a better one.
            photo.captureTime = photo.modified * 1000;
            if (!helperProgram.isEmpty() && !isJpegFile(photo.path)) forHelper.push_back(scan.photos.size());
        }
        scan.photos.push_back(std::move(photo));
    }
    if (!forHelper.empty()) {
        std::vector<QString> paths;
        for (size_t index : forHelper) paths.push_back(scan.photos[index].path);
        QHash<QString, qint64> times = captureTimesInHelper(helperProgram, paths);
        for (size_t index : forHelper) {
            Photo& photo = scan.photos[index];
            // A path missing from the helper's answer keeps its file time.
            photo.captureTime = times.value(photo.path, photo.captureTime);
        }
    }
    // Sorting must come last, because forHelper holds positions in the unsorted list.
    std::sort(scan.photos.begin(), scan.photos.end());
    return scan;
}
