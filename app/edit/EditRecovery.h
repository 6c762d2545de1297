#pragma once

// The edit of an open photo kept on disk, so that a crash does not lose it: after each accepted
// tool the stack is written as a recipe, named by the photo's content fingerprint, in the user's
// state folder ($XDG_STATE_HOME/tessel, else ~/.local/state/tessel), which survives a reboot.
// A normal close forgets it; finding one when the same photo opens again means the application
// died while editing it.
//
// The folder is made private (0700) and refused when it is a link or another user's. A kept
// recipe is read as a regular file only (a FIFO or a device, also behind a link, is refused,
// never waited on or read without end) and with a bound on its size.

#include <vector>

#include <QString>

#include "engine/api/ZrRecipe.h"

class EditRecovery {
public:
    // The largest kept recipe that is read back.
    static constexpr qint64 kMaxRecipeBytes = 1 << 20;

    // The state folder, made when missing; empty with the reason when it cannot be used.
    static QString folder(QString* reason = nullptr);
    // Where the edit of the photo with this content fingerprint is kept; empty with the reason
    // when the fingerprint or the folder is unusable.
    static QString pathFor(const QString& fingerprint, QString* reason = nullptr);

    struct Found {
        std::vector<ZrRecipeStep> steps;
        // Why a file that is there was refused; empty when there was none or it was taken.
        QString refused;
    };
    // What a crash left at path: its steps when it is a sound recipe of filters the engine has.
    static Found read(const QString& path);

    // path: pathFor's result (empty: nothing is ever kept).
    explicit EditRecovery(QString path = {}) : mPath(std::move(path)) {}

    const QString& path() const { return mPath; }
    // Writes the steps (atomically) unless they are what was kept last; no steps forget it.
    void keep(const std::vector<ZrRecipeStep>& steps);
    // Counts the steps as kept (restored, or pushed from a continued edit) without writing them.
    void keptAlready(std::vector<ZrRecipeStep> steps) { mKept = std::move(steps); }
    void forget();

private:
    QString mPath;
    std::vector<ZrRecipeStep> mKept;
};
