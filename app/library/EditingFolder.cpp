/*
 * Makes or reuses the user's folder and checks what stands under its name before returning the
 * path; a failed check gives an empty string and the reason.
 */
#include "app/library/EditingFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>

QString editingFolder(QString* reason) {
    auto refuse = [reason](const QString& why) {
        if (reason) *reason = why;
        return QString();
    };
    const QString path = QDir::tempPath() + "/tessel-" + QString::number(geteuid());
    const QByteArray native = QFile::encodeName(path);
    // An entry that already exists passes here, because the checks below judge it.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(path + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    // lstat describes a link itself, so a link fails the directory test below.
    if (lstat(native.constData(), &info) != 0) return refuse(path + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode)) return refuse(path + " is not a folder");
    if (info.st_uid != geteuid()) return refuse(path + " belongs to another user");
    if ((info.st_mode & 077) != 0 && chmod(native.constData(), 0700) != 0)
        return refuse(path + " is open to other users");
    return path;
}
