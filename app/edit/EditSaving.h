#pragma once

// The editing screen's save, apart from its dialogs: the engine's output written into the
// library's save folder as a new photo named after the original ("DSCN0021.JPG" saves as
// "DSCN0021-edit.JPG", the saver numbering further ones), in the input's format (a HEIC that
// cannot be encoded is kept as a JPEG of the same name, once), then the saved file read back to
// tell what it could not keep of the original.
//
//   EditSaving saving(savePhoto, library.saveFolder(), "DSCN0021.JPG");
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

    // originalName: the file the edit was made of; empty: the condensed application name.
    EditSaving(SavePhoto savePhoto, QString folder, QString originalName = {})
        : mSavePhoto(std::move(savePhoto)), mFolder(std::move(folder)), mOriginalName(std::move(originalName)) {}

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
    QString mOriginalName;
};

// The name a save of an edit of originalName takes in the format of extension: the original's
// base name with "-edit" (an edit of an edit is not "-edit-edit"), and the original's own
// extension as it is written when it names that format (".JPG", ".jpeg"), else extension.
QString editedFileName(const QString& originalName, const QString& extension);
