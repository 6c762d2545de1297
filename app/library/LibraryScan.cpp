#include "app/library/LibraryScan.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "app/library/CaptureTime.h"
#include "app/library/PhotoFormats.h"

LibraryScan scanLibrary(const QString& root, const QHash<QString, Photo>& previous) {
    LibraryScan scan;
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
        if (slash > 0) photo.album = id.left(slash);
        photo.modified = info.lastModified().toSecsSinceEpoch();
        photo.size = info.size();
        auto known = previous.constFind(id);
        if (known != previous.constEnd() && known->sameContent(photo))
            photo.captureTime = known->captureTime;
        else
            photo.captureTime = captureTime(photo.path, photo.modified);
        scan.photos.push_back(std::move(photo));
    }
    std::sort(scan.photos.begin(), scan.photos.end());
    return scan;
}
