#pragma once

// File names as the library's texts, without loss. A name in valid UTF-8 reads as
// QFile::decodeName reads it; each byte of a name that is not valid UTF-8 becomes the lone
// surrogate U+DC80 + byte (which valid UTF-8 never yields), so that such a photo is listed, shown
// and opened by the very bytes it has on disc. QFile::decodeName would turn those bytes into
// U+FFFD and the name would no longer lead to the file.
//
//   QString id = decodeFileName(relativeBytes);
//   int fd = open(encodeFileName(photo.path).constData(), O_RDONLY | O_NONBLOCK);

#include <QByteArray>
#include <QString>

QString decodeFileName(const QByteArray& bytes);
// The bytes decodeFileName read; for a text without escaped bytes the same as QFile::encodeName.
QByteArray encodeFileName(const QString& name);
// The name to show: the escaped bytes as U+FFFD.
QString displayFileName(const QString& name);
