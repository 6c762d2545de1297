#include "app/base/EditingFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "app/base/ErrorLog.h"

namespace {

constexpr char kPrefix[] = "window";

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The host's name with only letters, digits and dots, so that the dashes of a folder name
// separate its parts.
QString hostTag() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    QString tag = QString::fromLatin1(name);
    for (QChar& c : tag)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '.') c = '_';
    return tag;
}

bool isRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The process that made the folder, when its name says it was made on this host; 0 otherwise.
pid_t ownerOnThisHost(const QString& name, const QString& host) {
    const QStringList parts = name.split('-');
    if (parts.size() != 4 || parts[0] != kPrefix || parts[1] != host) return 0;
    bool ok = false;
    const long pid = parts[2].toLong(&ok);
    return ok && pid > 0 ? pid_t(pid) : 0;
}

}  // namespace

QString EditingFolder::userFolder(QString* reason) {
    auto refuse = [reason](const QString& why) {
        if (reason) *reason = why;
        return QString();
    };
    const QString path = QDir::tempPath() + "/tessel-" + QString::number(geteuid());
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return refuse(path + ": " + systemError());
    struct stat info {};
    if (lstat(native.constData(), &info) != 0) return refuse(path + ": " + systemError());
    if (!S_ISDIR(info.st_mode)) return refuse(path + " is not a folder");
    if (info.st_uid != geteuid()) return refuse(path + " belongs to another user");
    if ((info.st_mode & 077) != 0 && chmod(native.constData(), 0700) != 0)
        return refuse(path + " is open to other users");
    return path;
}

std::shared_ptr<EditingFolder> EditingFolder::create(QString* reason) {
    const QString parent = userFolder(reason);
    if (parent.isEmpty()) return nullptr;
    QByteArray pattern =
        QFile::encodeName(parent + '/' + kPrefix + '-' + hostTag() + '-' + QString::number(getpid()) + "-XXXXXX");
    // mkdtemp makes the folder with mode 0700 under a name no one else holds.
    if (!mkdtemp(pattern.data())) {
        if (reason) *reason = parent + ": " + systemError();
        return nullptr;
    }
    return std::shared_ptr<EditingFolder>(new EditingFolder(QFile::decodeName(pattern)));
}

EditingFolder::~EditingFolder() {
    // Links inside are removed, never followed.
    if (!QDir(mPath).removeRecursively())
        errorLog(__FILE__, "Unable to delete folder " + QFile::encodeName(mPath).toStdString());
}

void EditingFolder::removeStale() {
    const QString parent = userFolder();
    if (parent.isEmpty()) return;
    const QString host = hostTag();
    const QStringList names =
        QDir(parent).entryList({QString(kPrefix) + "-*"}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : names) {
        const pid_t owner = ownerOnThisHost(name, host);
        if (owner == 0 || isRunning(owner)) continue;
        const QString path = parent + '/' + name;
        if (!QDir(path).removeRecursively())
            errorLog(__FILE__, "Unable to delete folder " + QFile::encodeName(path).toStdString());
    }
}
