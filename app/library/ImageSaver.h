#pragma once

// Saves the engine's current result into the library as a new photo: into the application's
// album (created when missing) with full access, into the export folder with limited access.
//
// The file is encoded by the engine (Engine::saveImage, atomically) under a hidden temporary name
// in the target folder, then given its final name with a rename that never replaces a file:
// "DSCN0021-edit.jpg", else "DSCN0021-edit-2.jpg", "DSCN0021-edit-3.jpg", ... So no existing photo
// is ever overwritten, and a failed save leaves nothing behind.
//
// Before each save the folder loses the temporaries that saves of this host's killed processes
// left there (ZrAtomicFile.h: never another host's, nor one whose name does not tell).
//
// The completion runs once per save on the GUI thread, one second after the file was finished
// (or failed), as the saved screen expects; at once when the folder cannot be made.
//
//   ImageSaver saver(Bg::queue());
//   saver.save(engine, library.saveFolder(), "DSCN0021-edit.jpg", [](bool ok, QString path, QString error) { ... });

#include <ctime>
#include <functional>

#include <QObject>
#include <QString>

class Engine;

namespace zr {
class SerialQueue;
}

class ImageSaver : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(bool ok, const QString& path, const QString& error)>;

    explicit ImageSaver(zr::SerialQueue& renderQueue, QObject* parent = nullptr);

    // engine must outlive the save. fileName: base name and extension (".jpg", ".jpeg", ".png",
    // ".heic": the engine's formats).
    void save(Engine& engine, const QString& folder, const QString& fileName, Completion completion);

    // The milliseconds between the finished file and the completion.
    static constexpr int kCompletionDelayMs = 1000;

private:
    zr::SerialQueue& mQueue;
    // A temporary of this process's pid from before is a killed process's.
    std::time_t mStarted;
};

// Moves temporary onto the first free name of "base.ext", "base-2.ext", ... in its folder without
// ever replacing a file; the final path, or empty (temporary left in place) on failure.
QString renameToFreeName(const QString& temporary, const QString& folder, const QString& fileName, QString* error);
