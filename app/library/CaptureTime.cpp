#include "app/library/CaptureTime.h"

#include <string>

#include <QDateTime>
#include <QFile>

#include "app/library/JpegExif.h"
#include "engine/io/ZrImageIO.h"

namespace {

std::optional<std::string> storedDate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.peek(2) == QByteArray("\xFF\xD8", 2)) return readJpegExif(file).dateTimeOriginal;
    // Other formats carry EXIF in containers of their own (HEIF items, PNG eXIf, TIFF IFDs).
    ZrMetadata metadata;
    if (!readImageMetadata(QFile::encodeName(path).toStdString(), metadata) || !metadata.properties())
        return {};
    const ZrProperties* exif = metadata.properties()->child("{Exif}");
    return exif ? exif->text("DateTimeOriginal") : std::nullopt;
}

}  // namespace

qint64 parseExifDate(const std::string& text) {
    QDateTime time = QDateTime::fromString(QString::fromStdString(text), "yyyy:MM:dd HH:mm:ss");
    if (!time.isValid()) return -1;
    return time.toMSecsSinceEpoch();
}

qint64 captureTime(const QString& path, qint64 modifiedSeconds) {
    if (std::optional<std::string> date = storedDate(path)) {
        qint64 time = parseExifDate(*date);
        if (time >= 0) return time;
    }
    return modifiedSeconds * 1000;
}
