#pragma once

// The files the library lists, and which of them the editor opens. Listing goes by extension
// (cheap, for thousands of files); opening goes by content, so a renamed file is judged by what
// it is.

#include <QByteArray>
#include <QString>

// True when a file with this name is listed as a photo (its extension, any case).
bool isListedPhotoName(const QString& fileName);

// The extension of the temporary "input" copy: "jpeg", "png" or "heic" by the file's first
// bytes; empty for any other content (RAW, GIF, TIFF, a broken file), which is not opened.
QString editableExtension(const QByteArray& head);

inline constexpr int kFormatHeadBytes = 32;
