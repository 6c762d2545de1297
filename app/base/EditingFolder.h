#pragma once

// The folder of one editing window: the grid's copy of the photo being edited ("input" with the
// photo's extension) lives there, so that two windows never write over or delete each other's
// input. Each window has its own, "window-<host>-<pid>-<unique>", and the folder goes, with all
// it holds, when the last owner lets it go.
//
// The folders sit in this user's own folder inside the temporary directory, "tessel-<uid>", made
// with mode 0700: the temporary directory is shared by every user, and a fixed name there could
// be made in advance, or be a link, by someone else to have the copy written over another file.
// A "tessel-<uid>" that is no directory, is a link, or belongs to someone else is refused, never
// used.
//
//   std::shared_ptr<EditingFolder> folder = EditingFolder::create(&reason);
//   QString input = folder->path() + "/input.jpeg";
//
// A process that dies (a crash, a kill) leaves its folders behind; removeStale, run once at
// start, removes those of processes of this host that no longer run. A folder named with
// another host (a temporary directory shared across hosts) is never touched.

#include <memory>

#include <QString>

class EditingFolder {
public:
    // A new, empty folder; null with the reason in *reason when none can be made safely.
    static std::shared_ptr<EditingFolder> create(QString* reason = nullptr);
    // Removes the folders of this host's processes that are gone.
    static void removeStale();
    // The user's own folder that holds the windows' folders, made when missing; empty with the
    // reason in *reason when it is not safe.
    static QString userFolder(QString* reason = nullptr);

    ~EditingFolder();
    EditingFolder(const EditingFolder&) = delete;
    EditingFolder& operator=(const EditingFolder&) = delete;

    const QString& path() const { return mPath; }

private:
    explicit EditingFolder(QString path) : mPath(std::move(path)) {}

    QString mPath;
};
