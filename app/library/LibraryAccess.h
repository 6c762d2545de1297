#pragma once

// How far the application may use a library folder: full (read and write: saves go into the
// application's album inside it), limited (read only: saves go to the export folder) or refused
// (the folder cannot be listed).
//
// Decided from the folder's permission bits for this user's owner, group or other class and from
// a read-only mount, never by writing a probe file into the user's photos. The superuser is
// judged by the same bits, so a folder its owner made read-only stays read-only for every run.

#include <QString>

enum class LibraryAccess { full, limited, refused };

LibraryAccess libraryAccess(const QString& root);

// The XDG Pictures folder (the home folder's "Pictures" when the user dirs name none).
QString defaultLibraryRoot();

// Where saves go when the library is read-only: "$XDG_DATA_HOME/tessel/export".
QString exportFolder();

// Makes sure a save can go into folder: the export folder is made with its parents; any other
// folder (the application's album) is made only inside a folder that exists, so that a library
// folder deleted meanwhile is never made again by a save, nor its parents. False, with the
// reason, when the folder is not there and cannot be made.
bool makeSaveFolder(const QString& folder, QString* reason);
