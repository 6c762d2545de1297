#include "app/library/PhotoExport.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char* const kFormatKey = "export/format";
const char* const kLongestSideKey = "export/longestSide";
const char* const kQualityKey = "export/quality";
const char* const kFolderKey = "export/folder";
const char* const kToSrgbKey = "export/toSrgb";

}  // namespace

ExportSettings ExportSettings::remembered() {
    QSettings stored;
    ExportSettings settings;
    const QString format = stored.value(kFormatKey, settings.format).toString();
    if (format == "jpg" || format == "png" || format == "heic") settings.format = format;
    settings.longestSide = std::clamp(stored.value(kLongestSideKey, 0).toInt(), 0, 16384);
    settings.quality = std::clamp(stored.value(kQualityKey, settings.quality).toInt(), 1, 100);
    settings.toSrgb = stored.value(kToSrgbKey, settings.toSrgb).toBool();
    settings.folder = stored.value(kFolderKey, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).toString();
    return settings;
}

void ExportSettings::remember() const {
    QSettings stored;
    stored.setValue(kFormatKey, format);
    stored.setValue(kLongestSideKey, longestSide);
    stored.setValue(kQualityKey, quality);
    stored.setValue(kFolderKey, folder);
    stored.setValue(kToSrgbKey, toSrgb);
}

std::vector<BatchTask> exportTasks(const std::vector<Photo>& photos, const ExportSettings& settings) {
    std::vector<BatchTask> tasks;
    for (size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        QString base = QFileInfo(photo.path).completeBaseName();
        if (base.isEmpty()) base = qtTrId("app_name_condensed");
        BatchTask task;
        task.name = photo.displayName();
        task.temporary = batchTemporaryPath(settings.folder, QStringLiteral("export"), i, settings.format);
        task.folder = settings.folder;
        task.fileName = base + '.' + settings.format;
        task.input = photo.nativePath();
        task.arguments = {QStringLiteral("apply"),
                          QStringLiteral("--files-from"),
                          QStringLiteral("-"),
                          QStringLiteral("-o"),
                          task.temporary,
                          settings.format == QStringLiteral("heic") ? QStringLiteral("--heic-quality")
                                                                    : QStringLiteral("--quality"),
                          QString::number(settings.quality),
                          QStringLiteral("--longest-side"),
                          QString::number(settings.longestSide),
                          QStringLiteral("--render-queues"),
                          QStringLiteral("1"),
                          QStringLiteral("--jobs"),
                          QStringLiteral("1")};
        if (settings.toSrgb) task.arguments << QStringLiteral("--to-srgb");
        tasks.push_back(std::move(task));
    }
    return tasks;
}
