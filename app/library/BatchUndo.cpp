#include "app/library/BatchUndo.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>

#include "app/library/FileNames.h"

std::optional<CreatedFile> CreatedFile::of(const QString& path) {
    struct stat status {};
    // The link itself, never what it points to: a file swapped for a link is not ours.
    if (lstat(encodeFileName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return CreatedFile{path, quint64(status.st_ino), qint64(status.st_size),
                       qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

UndoOutcome trashCreatedFiles(const std::vector<CreatedFile>& files) {
    UndoOutcome outcome;
    for (const CreatedFile& file : files) {
        const QString name = displayFileName(file.path.section('/', -1));
        std::optional<CreatedFile> now = CreatedFile::of(file.path);
        if (!now) {
            outcome.left << name + QStringLiteral(": ") + qtTrId("undo_cause_gone");
            continue;
        }
        if (now->inode != file.inode || now->size != file.size || now->modifiedNs != file.modifiedNs) {
            outcome.left << name + QStringLiteral(": ") + qtTrId("undo_cause_changed");
            continue;
        }
        QFile trashed(file.path);
        if (trashed.moveToTrash())
            outcome.trashed << file.path;
        else
            outcome.left << name + QStringLiteral(": ") + trashed.errorString();
    }
    return outcome;
}
