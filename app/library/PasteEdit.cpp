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

std::vector<BatchTask> pasteTasks(const std::vector<Photo>& photos, const QString& recipePath, const QString& saveFolder) {
    std::vector<BatchTask> tasks;
    for (size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        const QString name = photo.path.section('/', -1);
        const QString extension = writtenExtensionFor(name);
        BatchTask task;
        task.name = photo.displayName();
        task.temporary = batchTemporaryPath(saveFolder, QStringLiteral("paste"), i, extension);
        task.folder = saveFolder;
        task.fileName = editedFileName(name, extension);
        // One renderer and one worker each: several children already run side by side.
        task.arguments = {QStringLiteral("apply"), photo.path,  QStringLiteral("-o"),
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
        tasks.push_back(std::move(task));
    }
    return tasks;
}
