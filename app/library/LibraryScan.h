#pragma once

// One listing of a library folder, whole: every photo below the root ordered oldest first, and
// the folders it went through. A reconcile of the whole library (LibraryReconcile.h) against
// previous, gathered: a photo whose stamp is that of previous is not read again. A missing root
// lists nothing.

#include <vector>

#include <QHash>
#include <QStringList>

#include "app/library/Photo.h"

struct LibraryScan {
    std::vector<Photo> photos;
    QStringList folders;
    bool rootFound = false;
};

LibraryScan scanLibrary(const QString& root, const QHash<QString, Photo>& previous, const QString& helperProgram);
