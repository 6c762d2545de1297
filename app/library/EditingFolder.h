#pragma once

// The folder that holds the grid's copy of the photo being edited ("input" with the photo's
// extension) and the crash-recovery recipe beside it. It is this user's own folder inside the
// temporary directory, "tessel-<uid>", made with mode 0700: the temporary directory is shared
// by every user, and a fixed name there could be made in advance, or be a link, by someone else
// to have the copy written over another file. A folder that is no directory, is a link, or
// belongs to someone else is refused, never used.

#include <QString>

// The folder's path, made when missing; empty with the reason in *reason when it is not safe.
QString editingFolder(QString* reason = nullptr);
