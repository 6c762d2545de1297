#pragma once

// Taking a pasted batch back (Ctrl+Z in the grid): the files the paste created, and only
// those, go to the desktop's trash (QFile::moveToTrash, the freedesktop trash). Each is
// recorded as it was written (its inode, size and modification time); one that has changed
// since, been replaced or gone is left where it is and reported, so that a take-back never
// removes anything the user made or kept.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

struct CreatedFile {
    QString path;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    // The regular file at path as it is now; none when there is none.
    static std::optional<CreatedFile> of(const QString& path);
};

struct UndoOutcome {
    QStringList trashed;  // paths
    QStringList left;     // "name: why" each
};

UndoOutcome trashCreatedFiles(const std::vector<CreatedFile>& files);
