#pragma once

// When a photo was taken: EXIF DateTimeOriginal (local time, as cameras write it), else the
// file's modification time. Milliseconds since the epoch.
//
// A JPEG's date is read here, by the engine's bounded reader of its leading segments
// (engine/io/ZrExifFields.h), from a file opened only when it is a regular one. Other formats keep
// their EXIF in containers (HEIF items, PNG eXIf chunks, TIFF IFDs) that only the engine's full
// metadata readers parse; those run in the helper process (`date` requests), so that a hostile
// file cannot take the application down with them.

#include <optional>
#include <string>
#include <vector>

#include <QHash>
#include <QString>

#include "engine/io/ZrExifFields.h"

// The date the fields carry, if any.
std::optional<qint64> captureTimeOf(const ZrExifFields& fields);
// The EXIF date through the engine's metadata readers, any format, by the file system's bytes of
// the path (FileNames.h), as the helper's requests carry it. For the helper process.
std::optional<qint64> exifCaptureTime(const QByteArray& nativePath);

// The dates of the files (absolute paths, escaped as FileNames.h does), read by helper processes
// of helperProgram; a file
// that has none, or that ends a helper, is missing from the answer. Blocks; any thread.
QHash<QString, qint64> captureTimesInHelper(const QString& helperProgram, const std::vector<QString>& paths);

// "YYYY:MM:DD HH:MM:SS" as local time; -1 for a malformed or zero date.
qint64 parseExifDate(const std::string& text);
