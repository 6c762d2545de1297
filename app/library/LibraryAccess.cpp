#include "app/library/FileNames.h"
#include "app/library/LibraryAccess.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool inGroup(gid_t group) {
    // The effective group is tested separately because getgroups need not include it.
    if (group == getegid()) return true;
    int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // On failure this is -1 and the loop below does not run.
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == group) return true;
    return false;
}

// The read, write and search bits of the class this user falls into.
mode_t classBits(const struct stat& info) {
    // The first matching class decides alone: with mode 0477 the owner gets 4, although others
    // have 7.
    if (info.st_uid == geteuid()) return (info.st_mode >> 6) & 7;
    if (inGroup(info.st_gid)) return (info.st_mode >> 3) & 7;
    return info.st_mode & 7;
}

}  // namespace

LibraryAccess libraryAccess(const QString& root) {
    struct stat info {};
    QByteArray path = QFile::encodeName(root);
    if (stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return LibraryAccess::refused;
    mode_t bits = classBits(info);
    // Listing needs read (4) and entering needs search (1), hence 5.
    if ((bits & 5) != 5) return LibraryAccess::refused;
    struct statvfs volume {};
    // If statvfs fails, the mode bits alone decide.
    bool readOnlyMount = statvfs(path.constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY);
    if (!(bits & 2) || readOnlyMount) return LibraryAccess::limited;
    return LibraryAccess::full;
}

QString defaultLibraryRoot() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty() || pictures == QDir::homePath()) return QDir::homePath() + "/Pictures";
    return pictures;
}

QString exportFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/tessel/export";
}

bool makeSaveFolder(const QString& folder, QString* reason) {
    QFileInfo info(folder);
    if (info.isDir()) return true;
    if (info.exists()) {
        *reason = folder + " is not a folder";
        return false;
    }
    if (QDir::cleanPath(info.absoluteFilePath()) == QDir::cleanPath(exportFolder())) {
        if (QDir().mkpath(folder)) return true;
        *reason = "cannot create " + folder;
        return false;
    }
    QString parent = info.absolutePath();
    if (!QFileInfo(parent).isDir()) {
        *reason = "the library folder " + parent + " no longer exists";
        return false;
    }
    if (::mkdir(encodeFileName(folder).constData(), 0777) == 0 || errno == EEXIST) return true;
    *reason = "cannot create " + folder + ": " + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
