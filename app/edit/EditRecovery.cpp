#include "app/edit/EditRecovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "app/base/ErrorLog.h"
#include "base/ZrRegularFile.h"

namespace {

constexpr const char* kLogSource = "EditRecovery";
// The fingerprint's first hex digits name the file: enough to tell photos apart.
constexpr int kNameDigits = 16;

QString systemReason(const QString& path, int error) {
    return path + ": " + QString::fromLocal8Bit(std::strerror(error));
}

QString stateHome() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is to be ignored, as for every XDG base directory.
    if (state != nullptr && state[0] == '/') return QFile::decodeName(state);
    return QDir::homePath() + "/.local/state";
}

}  // namespace

QString EditRecovery::folder(QString* reason) {
    QString base = stateHome();
    QString folder = base + "/tessel";
    auto refuse = [reason](const QString& why) {
        if (reason) *reason = why;
        return QString();
    };
    if (!QDir().mkpath(base)) return refuse(base + ": cannot be made");
    QByteArray name = QFile::encodeName(folder);
    if (mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return refuse(systemReason(folder, errno));
    struct stat info {};
    if (lstat(name.constData(), &info) != 0) return refuse(systemReason(folder, errno));
    if (S_ISLNK(info.st_mode)) return refuse(folder + ": is a link");
    if (!S_ISDIR(info.st_mode)) return refuse(folder + ": not a folder");
    if (info.st_uid != getuid()) return refuse(folder + ": belongs to another user");
    if ((info.st_mode & 07777) != 0700 && chmod(name.constData(), 0700) != 0)
        return refuse(systemReason(folder, errno));
    return folder;
}

QString EditRecovery::pathFor(const QString& fingerprint, QString* reason) {
    QString digits = fingerprint.left(kNameDigits);
    bool hex = digits.size() == kNameDigits;
    for (QChar c : digits) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!hex) {
        if (reason) *reason = "no content fingerprint";
        return {};
    }
    QString where = folder(reason);
    if (where.isEmpty()) return {};
    return where + "/" + digits + ".recipe.json";
}

EditRecovery::Found EditRecovery::read(const QString& path) {
    Found found;
    QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (lstat(name.constData(), &info) != 0 && errno == ENOENT) return found;
    // Never waiting for a FIFO's writer, nor reading a device without end.
    zr::RegularFile file;
    std::string text;
    std::string reason;
    if (!file.open(name.toStdString(), &reason) || !file.readAll(kMaxRecipeBytes, text, &reason)) {
        found.refused = path + ": " + QString::fromStdString(reason);
        return found;
    }
    ZrRecipeParse parsed = parseRecipe(text);
    if (!parsed.ok()) {
        found.refused = path + ": " + QString::fromStdString(parsed.error);
        return found;
    }
    std::string unusable = checkRecipeSteps(parsed.steps);
    if (!unusable.empty()) {
        found.refused = path + ": " + QString::fromStdString(unusable);
        return found;
    }
    found.steps = std::move(parsed.steps);
    return found;
}

void EditRecovery::keep(const std::vector<ZrRecipeStep>& steps) {
    if (mPath.isEmpty() || steps == mKept) return;
    mKept = steps;
    if (steps.empty()) {
        QFile::remove(mPath);
        return;
    }
    QSaveFile file(mPath);
    QByteArray text = QByteArray::fromStdString(serializeRecipe(steps));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        errorLog(kLogSource, "Cannot keep the edit in " + QFile::encodeName(mPath).toStdString());
}

void EditRecovery::forget() {
    mKept.clear();
    if (!mPath.isEmpty()) QFile::remove(mPath);
}
