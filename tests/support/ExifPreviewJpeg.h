#pragma once

// JPEG photos with a camera's preview in their EXIF block, written byte by byte independently of
// the engine: an APP1 "Exif" segment right after SOI holding a TIFF structure whose IFD0 has the
// orientation and whose IFD1 points at the preview (Compression 6, JPEGInterchangeFormat and its
// length), the preview's bytes after the directories. The stored offset and length can be set
// to lie, for hostile files.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace testsupport {

struct ExifPreview {
    std::vector<uint8_t> jpeg;  // the preview's own bytes
    int orientation = 1;
    bool bigEndian = false;
    std::optional<uint32_t> storedOffset;  // instead of where the preview really starts
    std::optional<uint32_t> storedLength;  // instead of its real length
};

namespace detail {

class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : mBig(bigEndian) {}
    void u16(uint32_t value) {
        if (mBig) {
            bytes.push_back(uint8_t(value >> 8));
            bytes.push_back(uint8_t(value));
        } else {
            bytes.push_back(uint8_t(value));
            bytes.push_back(uint8_t(value >> 8));
        }
    }
    void u32(uint32_t value) {
        if (mBig) {
            u16(value >> 16);
            u16(value & 0xFFFF);
        } else {
            u16(value & 0xFFFF);
            u16(value >> 16);
        }
    }
    // An entry of one SHORT (left-justified in its field) or one LONG.
    void shortEntry(uint16_t tag, uint16_t value) {
        u16(tag);
        u16(3);
        u32(1);
        u16(value);
        u16(0);
    }
    void longEntry(uint16_t tag, uint32_t value) {
        u16(tag);
        u16(4);
        u32(1);
        u32(value);
    }
    std::vector<uint8_t> bytes;

private:
    bool mBig;
};

}  // namespace detail

// The TIFF structure of the EXIF block alone.
inline std::vector<uint8_t> exifPreviewBlock(const ExifPreview& preview) {
    constexpr uint32_t kIfd0 = 8;
    constexpr uint32_t kIfd1 = kIfd0 + 2 + 12 + 4;
    constexpr uint32_t kData = kIfd1 + 2 + 3 * 12 + 4;
    detail::TiffWriter tiff(preview.bigEndian);
    tiff.bytes = preview.bigEndian ? std::vector<uint8_t>{'M', 'M'} : std::vector<uint8_t>{'I', 'I'};
    tiff.u16(42);
    tiff.u32(kIfd0);
    tiff.u16(1);
    tiff.shortEntry(0x0112, uint16_t(preview.orientation));
    tiff.u32(kIfd1);
    tiff.u16(3);
    tiff.shortEntry(0x0103, 6);
    tiff.longEntry(0x0201, preview.storedOffset.value_or(kData));
    tiff.longEntry(0x0202, preview.storedLength.value_or(uint32_t(preview.jpeg.size())));
    tiff.u32(0);
    tiff.bytes.insert(tiff.bytes.end(), preview.jpeg.begin(), preview.jpeg.end());
    return tiff.bytes;
}

// photo: a JPEG; the same with the EXIF block inserted after its SOI.
inline std::vector<uint8_t> withExifPreview(const std::vector<uint8_t>& photo, const ExifPreview& preview) {
    if (photo.size() < 2 || photo[0] != 0xFF || photo[1] != 0xD8) throw std::invalid_argument("not a JPEG");
    std::vector<uint8_t> tiff = exifPreviewBlock(preview);
    const size_t length = 2 + 6 + tiff.size();
    if (length > 0xFFFF) throw std::length_error("the preview does not fit in one segment");
    std::vector<uint8_t> out{0xFF, 0xD8, 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    for (char c : {'E', 'x', 'i', 'f', '\0', '\0'}) out.push_back(uint8_t(c));
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), photo.begin() + 2, photo.end());
    return out;
}

}  // namespace testsupport
