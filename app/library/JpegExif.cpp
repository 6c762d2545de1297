/*
 * Finds the EXIF block among a JPEG's leading segments and reads orientation and capture date from
 * the TIFF structure inside it. The version for an open file seeks from segment to segment, then
 * passes a shortened JPEG start to the version for bytes in memory, which does the parsing. Tiff
 * must have its header read first, since that sets the byte order its other reads depend on.
 */
#include "app/library/JpegExif.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagDateTimeOriginal = 0x9003;
constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr size_t kDateLength = 19;

// A TIFF structure (the APP1 payload after "Exif\0\0") with its byte order.
class Tiff {
public:
    Tiff(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool readHeader(uint32_t& firstIfd) {
        // The header takes 8 bytes: two for the byte order, two for the number 42 and four for the
        // offset of the first directory.
        if (mSize < 8) return false;
        if (mData[0] == 'I' && mData[1] == 'I')
            mLittle = true;
        else if (mData[0] == 'M' && mData[1] == 'M')
            mLittle = false;
        else
            return false;
        uint16_t magic = 0;
        return u16(2, magic) && magic == 42 && u32(4, firstIfd);
    }

    bool u16(size_t at, uint16_t& value) const {
        // Comparing at with mSize first keeps the unsigned subtraction from wrapping to a huge
        // size; u32 and text guard their reads the same way.
        if (at > mSize || mSize - at < 2) return false;
        // The bytes 12 01 in little-endian order and 01 12 in big-endian order both give 0x0112.
        value = mLittle ? uint16_t(mData[at] | mData[at + 1] << 8) : uint16_t(mData[at] << 8 | mData[at + 1]);
        return true;
    }

    bool u32(size_t at, uint32_t& value) const {
        if (at > mSize || mSize - at < 4) return false;
        const uint8_t* p = mData + at;
        value = mLittle ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                        : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        return true;
    }

    // The directory entry with tag in the IFD at offset: its type, count and the offset of its
    // value field (inline values live in the field itself).
    bool findEntry(uint32_t ifd, uint16_t tag, uint16_t& type, uint32_t& count, size_t& valueAt) const {
        uint16_t entries = 0;
        if (!u16(ifd, entries)) return false;
        for (uint32_t i = 0; i < entries; ++i) {
            // A directory is a two-byte entry count followed by 12-byte entries: with ifd at 8,
            // the entries start at 10, 22, 34 and so on.
            size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
            uint16_t entryTag = 0;
            // type and count are overwritten for each entry passed, so they mean something to the
            // caller only when the result is true.
            if (!u16(entry, entryTag) || !u16(entry + 2, type) || !u32(entry + 4, count)) return false;
            if (entryTag == tag) {
                valueAt = entry + 8;
                return true;
            }
        }
        return false;
    }

    bool integer(uint32_t ifd, uint16_t tag, uint32_t& value) const {
        uint16_t type = 0;
        uint32_t count = 0;
        size_t at = 0;
        if (!findEntry(ifd, tag, type, count, at) || count < 1) return false;
        // A short fills just the first two bytes of the four-byte value field. Big-endian 00 06 00
        // 00 must be read as 6; read as a long it would be 393216.
        if (type == kTypeShort) {
            uint16_t shortValue = 0;
            if (!u16(at, shortValue)) return false;
            value = shortValue;
            return true;
        }
        return type == kTypeLong && u32(at, value);
    }

    std::optional<std::string> text(uint32_t ifd, uint16_t tag, size_t length) const {
        uint16_t type = 0;
        uint32_t count = 0;
        size_t at = 0;
        // The count of an ASCII value includes its closing zero, so a 19-character date normally
        // has count 20. The text is cut to length, which leaves the zero out.
        if (!findEntry(ifd, tag, type, count, at) || type != kTypeAscii || count < length) return {};
        uint32_t offset = 0;
        if (count > 4 && !u32(at, offset)) return {};
        // Up to four bytes are stored in the value field itself; longer text is stored elsewhere,
        // and the field holds its offset from the start of the TIFF structure.
        size_t start = count > 4 ? offset : at;
        if (start > mSize || mSize - start < length) return {};
        return std::string(reinterpret_cast<const char*>(mData + start), length);
    }

private:
    const uint8_t* mData;
    size_t mSize;
    bool mLittle = true;
};

// The APP1 "Exif" payload among the JPEG's leading segments.
std::string_view findExifPayload(std::string_view jpeg) {
    if (jpeg.size() < 4 || uint8_t(jpeg[0]) != 0xFF || uint8_t(jpeg[1]) != 0xD8) return {};
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (uint8_t(jpeg[at]) != 0xFF) return {};
        uint8_t marker = uint8_t(jpeg[at + 1]);
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return {};  // image data starts: no EXIF before it
        // The length is big-endian and counts its own two bytes but not the marker. For a segment
        // at 2 with length 16, the payload is 14 bytes from 6 and the next segment starts at 20.
        size_t length = size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]);
        if (length < 2) return {};
        size_t payload = at + 4;
        size_t payloadSize = length - 2;
        // The head may end inside this segment; the payload is cut to the bytes present, and Tiff
        // checks its offsets against that smaller size.
        if (payload + payloadSize > jpeg.size()) payloadSize = jpeg.size() - payload;
        // APP1 is also used for other data such as XMP, so the marker alone does not identify
        // EXIF.
        if (marker == 0xE1 && payloadSize > 6 && jpeg.substr(payload, 6) == std::string_view("Exif\0\0", 6))
            return jpeg.substr(payload + 6, payloadSize - 6);
        at = payload + length - 2;
    }
    return {};
}

}  // namespace

JpegExif readJpegExif(const QByteArray& head) {
    JpegExif exif;
    std::string_view payload = findExifPayload(std::string_view(head.constData(), size_t(head.size())));
    if (payload.empty()) return exif;
    Tiff tiff(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    uint32_t ifd0 = 0;
    if (!tiff.readHeader(ifd0)) return exif;
    uint32_t orientation = 0;
    // A missing or out-of-range value leaves the default orientation of 1.
    if (tiff.integer(ifd0, kTagOrientation, orientation) && orientation >= 1 && orientation <= 8)
        exif.orientation = int(orientation);
    uint32_t exifIfd = 0;
    // The capture date is not in the first directory but in the Exif directory this entry points
    // to.
    if (tiff.integer(ifd0, kTagExifIfd, exifIfd))
        exif.dateTimeOriginal = tiff.text(exifIfd, kTagDateTimeOriginal, kDateLength);
    return exif;
}

JpegExif readJpegExif(QIODevice& file) {
    // Walks the segments before the image data; the result is the start of the file with the
    // EXIF segment in place, which readJpegExif(head) then reads.
    QByteArray start = file.read(2);
    if (start != QByteArray("\xFF\xD8", 2)) return {};
    qint64 at = 2;
    // The limit applies to where a segment starts, so one that begins just below it is still read
    // whole.
    while (at < kJpegExifHeadBytes && file.seek(at)) {
        QByteArray header = file.read(4);
        if (header.size() < 4 || uint8_t(header[0]) != 0xFF) return {};
        uint8_t marker = uint8_t(header[1]);
        if (marker == 0xDA || marker == 0xD9) return {};
        qint64 length = qint64(uint8_t(header[2])) << 8 | uint8_t(header[3]);
        if (length < 2) return {};
        if (marker == 0xE1) {
            QByteArray payload = file.read(length - 2);
            // Joined this way, the segment directly follows the two-byte JPEG start, so the parser
            // meets it first whatever came before it in the file.
            if (payload.startsWith(QByteArray("Exif\0\0", 6))) return readJpegExif(start + header + payload);
        }
        at += 2 + length;
    }
    return {};
}
