#pragma once

// The editing screen's save, apart from its dialogs: the engine's output written into the
// library's save folder as a new photo named by the condensed application name and the input's
// extension (a HEIC that cannot be encoded is kept as a JPEG of the same name, once), then the
// saved file read back to tell what it could not keep of the original.
//
//   EditSaving saving(savePhoto, library.saveFolder());
//   saving.save(engine, "heic", screen, [](const EditSaving::Outcome& outcome) { ... });

#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QStringList>

class Engine;

class EditSaving {
public:
    // How a save writes the result into the library: the engine's output as a new photo named
    // fileName in folder, never replacing one; the completion comes on the GUI thread.
    using Completion = std::function<void(bool ok, const QString& path, const QString& error)>;
    using SavePhoto =
        std::function<void(Engine& engine, const QString& folder, const QString& fileName, Completion completion)>;

    struct Outcome {
        bool ok = false;
        QString path;   // the saved file
        QString error;  // why it failed
        // What the saved file lost of the original ("name: text" each); empty when nothing.
        QStringList lost;
    };

    EditSaving(SavePhoto savePhoto, QString folder) : mSavePhoto(std::move(savePhoto)), mFolder(std::move(folder)) {}

    const QString& folder() const { return mFolder; }
    // done runs on the GUI thread, and only while guard lives.
    void save(const std::shared_ptr<Engine>& engine, const QString& extension, QObject* guard,
              std::function<void(const Outcome&)> done);

private:
    void saveAs(const std::shared_ptr<Engine>& engine, const QString& fileName, bool heicFallback,
                QPointer<QObject> guard, std::function<void(const Outcome&)> done);
    static void check(const std::shared_ptr<Engine>& engine, const QString& path, QPointer<QObject> guard,
                      std::function<void(const Outcome&)> done);

    SavePhoto mSavePhoto;
    QString mFolder;
};
