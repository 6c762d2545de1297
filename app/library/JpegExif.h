#pragma once

// The two EXIF fields the library needs from a JPEG, read from its first segments only (the
// file's first 128 KiB), without a full metadata parser: the grid orders thousands of photos by
// capture time at start-up, and the thumbnail helper turns each thumbnail upright.
//
// Every offset is checked against the bytes read; a malformed block gives no fields.

#include <optional>
#include <string>

#include <QByteArray>
#include <QIODevice>

struct JpegExif {
    std::optional<std::string> dateTimeOriginal;  // "YYYY:MM:DD HH:MM:SS" as stored
    int orientation = 1;                          // 1..8
};

inline constexpr int kJpegExifHeadBytes = 128 * 1024;

// head: the file's first bytes (up to kJpegExifHeadBytes). Empty fields for anything else.
JpegExif readJpegExif(const QByteArray& head);

// The same from an open file, reading only the segment headers and the EXIF segment itself
// (a few kilobytes where the head would be 128 KiB).
JpegExif readJpegExif(QIODevice& file);
