#pragma once

// Getting a chosen photo ready for the editor, away from the GUI thread, which only hears the
// answers: the photo checked from its size and first bytes (a regular file within the engine's
// budget, in a format the editor opens), the look-up of an edit it continues (ContinuableEdit.h,
// which reads the photo's metadata and fingerprints the original), and its copy into a window's
// own editing folder, fingerprinted while it is copied. A photo up to 1 GiB can take seconds;
// the grid's busy overlay keeps turning meanwhile.
//
//   staging.open(library.root(), photo.path, [this](PhotoStaging::Choice choice) { ... });
//   staging.stage(edit.originalPath, [this](StagedPhoto staged) { ... });
//
// Answers come on the thread that owns the staging object, one job at a time in order, and
// never once the object is gone: its end stops a copy in progress and drops what was not yet
// answered (the copy's folder goes with it).

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "app/base/EditingFolder.h"
#include "app/library/ContinuableEdit.h"
#include "base/SerialQueue.h"

struct StagedPhoto {
    // The copy's own folder; it holds the copy alone.
    std::shared_ptr<EditingFolder> folder;
    // The copy: the folder's "input" with the photo's extension.
    QString input;
    // The copied bytes' content fingerprint (PhotoFingerprint.h).
    QString fingerprint;
    // The error line when the photo was not copied: "Cannot open image: ..." for a photo that is
    // not taken, "Error writing data to disk: ..." for a copy that could not be written.
    QString failure;

    bool ok() const { return !input.isEmpty(); }
};

// The copy, made on the calling thread; stops without a copy once *cancelled turns true.
// photoPath may carry the escaped bytes of a name that is not UTF-8 (FileNames.h).
StagedPhoto stagePhoto(const QString& photoPath, const std::atomic<bool>* cancelled = nullptr);

class PhotoStaging : public QObject {
    Q_OBJECT

public:
    // What opening a photo found: the edit it continues (nothing copied yet; the question
    // decides what is copied), or else the photo's own copy.
    struct Choice {
        std::optional<ContinuableEdit> continuable;
        StagedPhoto staged;
    };

    explicit PhotoStaging(QObject* parent = nullptr);
    ~PhotoStaging() override;

    void open(const QString& libraryRoot, const QString& photoPath, std::function<void(Choice)> done);
    void stage(const QString& photoPath, std::function<void(StagedPhoto)> done);
    // The editing folders that processes gone from this host left behind (EditingFolder.h).
    void removeStaleFolders();

private:
    template <typename Result>
    void answer(std::function<void(Result)> done, Result result);

    std::shared_ptr<std::atomic<bool>> mCancelled = std::make_shared<std::atomic<bool>>(false);
    zr::SerialQueue mQueue{"staging"};
};
