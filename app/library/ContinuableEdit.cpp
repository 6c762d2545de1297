#include "app/library/ContinuableEdit.h"

#include <QDir>
#include <QFileInfo>

#include "app/base/PhotoFingerprint.h"
#include "app/library/FileNames.h"
#include "engine/api/ZrSavedEdit.h"

namespace {

// The original's file below the root, or empty when the recorded path leads anywhere else.
QString originalInLibrary(const QString& libraryRoot, const std::string& recorded) {
    QString relative = QDir::cleanPath(QString::fromStdString(recorded));
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative == ".." || relative.startsWith("../"))
        return {};
    QString root = QFileInfo(libraryRoot).canonicalFilePath();
    QFileInfo original(libraryRoot + '/' + relative);
    // A link may point out of the library; what counts is where the file really is.
    QString real = original.canonicalFilePath();
    if (root.isEmpty() || real.isEmpty() || !real.startsWith(root + '/') || !original.isFile()) return {};
    return original.absoluteFilePath();
}

}  // namespace

std::optional<ContinuableEdit> findContinuableEdit(const QString& libraryRoot, const QString& photoPath) {
    ZrSavedEdit saved = readSavedEdit(encodeFileName(photoPath).toStdString());
    if (!saved.ok()) return std::nullopt;
    QString original = originalInLibrary(libraryRoot, saved.origin.original);
    if (original.isEmpty() || QFileInfo(original) == QFileInfo(photoPath)) return std::nullopt;
    if (photoFingerprint(original).toStdString() != saved.origin.sha256) return std::nullopt;
    return ContinuableEdit{original, {saved.origin, std::move(saved.steps)}};
}
