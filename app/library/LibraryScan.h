#pragma once

// One listing of a library folder: every photo below the root (hidden files and folders left
// out), ordered oldest first, and the folders it went through (for the change watcher).
//
// Only regular files are photos: a FIFO, a device or a socket, also behind a link, is left out
// without being opened, and every file read is opened non-blocking and read with a bound. Names
// that are not valid UTF-8 are listed under their escaped texts (FileNames.h). A missing root
// lists nothing.
//
// A photo whose mtime and size are those of the previous scan keeps its capture time without its
// file being read again, so a rescan after a change costs a directory walk. The dates of files
// other than JPEGs are read by helper processes of helperProgram; without one they keep their
// file times.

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
