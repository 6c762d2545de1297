#include "app/library/CaptureTime.h"

#include <QDateTime>
#include <QProcess>

#include "app/library/FileNames.h"
#include "base/ZrRegularFile.h"
#include "app/library/ThumbnailHelper.h"
#include "engine/io/ZrImageIO.h"

namespace {

// A helper answers within this time or is ended; its unanswered files keep their file time.
constexpr int kHelperAnswerMs = 10000;

std::optional<qint64> dateFrom(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    qint64 time = parseExifDate(*text);
    // Drops -1, and with it a date before 1970, whose time is negative too.
    return time >= 0 ? std::optional<qint64>(time) : std::nullopt;
}

}  // namespace

// A zero date such as "0000:00:00 00:00:00" has no valid month and gives -1.
qint64 parseExifDate(const std::string& text) {
    QDateTime time = QDateTime::fromString(QString::fromStdString(text), "yyyy:MM:dd HH:mm:ss");
    if (!time.isValid()) return -1;
    return time.toMSecsSinceEpoch();
}

std::optional<qint64> captureTimeOf(const ZrExifFields& fields) {
    return dateFrom(fields.dateTimeOriginal);
}

std::optional<qint64> exifCaptureTime(const QByteArray& nativePath) {
    zr::RegularFile file;
    if (!file.open(nativePath.constData())) return std::nullopt;
    ZrExifFields fields;
    if (zrReadJpegExifFields(file.fd(), fields)) return captureTimeOf(fields);
    ZrMetadata metadata;
    if (!readImageMetadata(nativePath.toStdString(), metadata) || !metadata.properties())
        return std::nullopt;
    const ZrProperties* exif = metadata.properties()->child("{Exif}");
    return exif ? dateFrom(exif->text("DateTimeOriginal")) : std::nullopt;
}

QHash<QString, qint64> captureTimesInHelper(const QString& helperProgram, const std::vector<QString>& paths) {
    QHash<QString, qint64> times;
    size_t next = 0;
    // One helper for all of them; when one dies on a file, the next starts after that file.
    while (next < paths.size()) {
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(helperProgram, {kThumbnailHelperFlag});
        if (!helper.waitForStarted()) break;
        for (size_t i = next; i < paths.size(); ++i)
            helper.write(thumbnailHelperRequest("date", encodeFileName(paths[i])));
        helper.closeWriteChannel();
        while (next < paths.size()) {
            if (!helper.canReadLine() && !helper.waitForReadyRead(kHelperAnswerMs)) break;
            while (next < paths.size() && helper.canReadLine()) {
                QByteArray answer = helper.readLine().trimmed();
                if (answer.startsWith("date ") && answer != "date -1")
                    times.insert(paths[next], answer.mid(5).toLongLong());
                ++next;
            }
        }
        if (next < paths.size()) {
            helper.kill();
            ++next;  // the file it was on
        }
        helper.waitForFinished(kHelperAnswerMs);
    }
    return times;
}
