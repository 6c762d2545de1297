#include "app/library/PasteEdit.h"

#include <QFileInfo>

#include "app/base/PhotoFingerprint.h"
#include "app/edit/EditSaving.h"
#include "engine/io/ZrImageIO.h"

QString writtenExtensionFor(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    if (!suffix.isEmpty() && zrIsWritableExtension("." + suffix.toLower().toStdString())) return suffix.toLower();
    return QStringLiteral("jpg");
}

namespace {

// The task that writes the photo's paste in the format of extension.
BatchTask pasteTask(const Photo& photo, size_t index, const QString& extension, const QString& fileName,
                    const QString& recipePath, const QString& saveFolder) {
    BatchTask task;
    task.name = photo.displayName();
    task.temporary = batchTemporaryPath(saveFolder, QStringLiteral("paste"), index, extension);
    task.folder = saveFolder;
    task.fileName = fileName;
    // One renderer and one worker each: several children already run side by side.
    task.input = photo.nativePath();
    task.arguments = {QStringLiteral("apply"), QStringLiteral("--files-from"), QStringLiteral("-"), QStringLiteral("-o"),
                      task.temporary,          QStringLiteral("--recipe"), recipePath,
                      QStringLiteral("--render-queues"), QStringLiteral("1"), QStringLiteral("--jobs"),
                      QStringLiteral("1")};
    // Recorded as the editor's saves are, so that the result shows as an edit of its photo,
    // can be copied again and continued on the original.
    task.moreArguments = [path = photo.path, id = photo.id]() -> QStringList {
        const QString fingerprint = photoFingerprint(path);
        if (fingerprint.isEmpty()) return {};
        return {QStringLiteral("--record-original"), id, QStringLiteral("--original-sha256"), fingerprint};
    };
    return task;
}

}  // namespace

std::vector<BatchTask> pasteTasks(const std::vector<Photo>& photos, const QString& recipePath, const QString& saveFolder) {
    std::vector<BatchTask> tasks;
    for (size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        const QString name = photo.path.section('/', -1);
        const QString extension = writtenExtensionFor(name);
        const QString fileName = editedFileName(name, extension);
        BatchTask task = pasteTask(photo, i, extension, fileName, recipePath, saveFolder);
        // Without a working HEIC encoder the paste is kept as a JPEG, as the editor's save is.
        if (extension == QStringLiteral("heic"))
            task.fallback = std::make_shared<BatchTask>(pasteTask(photo, i, QStringLiteral("jpeg"),
                                                                  QFileInfo(fileName).completeBaseName() + ".jpeg",
                                                                  recipePath, saveFolder));
        tasks.push_back(std::move(task));
    }
    return tasks;
}
