#pragma once

// The files the library lists, and which of them the editor opens, both from the engine's one
// table of formats: a format the engine learns to read is listed, thumbnailed and, when the
// engine also writes it, opened, with no list of its own here. Listing goes by extension (cheap,
// for thousands of files); opening goes by content, so a renamed file is judged by what it is.

#include <QByteArray>
#include <QString>

#include "engine/io/ZrImageIO.h"

// True when a file with this name is listed as a photo (its extension, any case): every format
// the engine reads, camera raw files among them.
bool isListedPhotoName(const QString& fileName);

// The extension of the temporary "input" copy, without the dot, by the file's first bytes: the
// format's own name where a save may write it ("jpeg", "png"), else the format's default written
// extension ("heic" for the HEIF family), and "jpeg" for a camera raw file, whose edit is saved
// as a JPEG (the raw file is never written). Empty for other content the engine cannot both read
// and write (GIF, TIFF, a broken file), which is not opened.
QString editableExtension(const QByteArray& head);

inline constexpr int kFormatHeadBytes = int(kZrFormatHeadBytes);
