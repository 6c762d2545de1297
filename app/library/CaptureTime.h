#pragma once

// When a photo was taken: EXIF DateTimeOriginal (local time, as cameras write it), else the
// file's modification time. Milliseconds since the epoch.

#include <QString>

qint64 captureTime(const QString& path, qint64 modifiedSeconds);

// "YYYY:MM:DD HH:MM:SS" as local time; -1 for a malformed or zero date.
qint64 parseExifDate(const std::string& text);
