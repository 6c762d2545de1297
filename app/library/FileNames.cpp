#include "app/library/FileNames.h"

#include <QFile>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + byte (0x80..0xFF)

bool isEscapedByte(char16_t unit) {
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence starting at bytes[at], or 0.
qsizetype validSequence(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return uint8_t(bytes[i]); };
    uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    qsizetype length = 0;
    uint32_t min = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

QString decodeFileName(const QByteArray& bytes) {
    // Runs of valid UTF-8 are converted whole: a library decodes every name at each start.
    QString name;
    qsizetype run = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype length = validSequence(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        if (name.isEmpty()) name.reserve(bytes.size());
        name += QString::fromUtf8(bytes.constData() + run, at - run);
        name += QChar(char16_t(kEscapeBase + uint8_t(bytes[at])));
        run = ++at;
    }
    if (run == 0) return QString::fromUtf8(bytes);
    name += QString::fromUtf8(bytes.constData() + run, at - run);
    return name;
}

QByteArray encodeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isEscapedByte(name[i].unicode())) continue;
        bytes += QFile::encodeName(name.mid(start, i - start));
        if (i < name.size()) bytes += char(name[i].unicode() - kEscapeBase);
        start = i + 1;
    }
    return bytes;
}

QString displayFileName(const QString& name) {
    QString shown = name;
    for (QChar& unit : shown)
        if (isEscapedByte(unit.unicode())) unit = QChar::ReplacementCharacter;
    return shown;
}
