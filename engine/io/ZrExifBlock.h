#pragma once

// The one bounded reader of a JPEG's head and of the TIFF structure inside its EXIF block, for
// every reader of this directory that looks at EXIF without the full metadata parser: the
// capture time and orientation a listing reads of thousands of files, and the preview a camera
// stores in IFD1. Not part of the engine's interface.
//
// Every offset is checked against the bytes at hand; a value that points outside them is
// absent. Where a tag is stored twice, the first entry counts, as for the metadata the load
// reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zr::io {

// A TIFF structure ("II*\0" or "MM\0*" first) with its byte order.
class TiffReader {
public:
    TiffReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    // The byte order and the offset of the first directory; false for no TIFF header.
    bool readHeader(uint32_t& firstIfd);
    bool u16(size_t at, uint16_t& value) const;
    bool u32(size_t at, uint32_t& value) const;
    // Calls visit(tag, type, count, entryAt) for the entries of the IFD at offset in order, while
    // it returns true; entryAt is the offset of the entry, whose value field starts 8 bytes in.
    // False when the directory runs past the bytes.
    template <class Visit>
    bool forEachEntry(uint32_t ifd, Visit visit) const {
        uint16_t entries = 0;
        if (!u16(ifd, entries)) return false;
        for (uint32_t i = 0; i < entries; ++i) {
            const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
            uint16_t tag = 0, type = 0;
            uint32_t count = 0, value = 0;
            if (!u16(entry, tag) || !u16(entry + 2, type) || !u32(entry + 4, count) || !u32(entry + 8, value))
                return false;
            if (!visit(tag, type, count, entry)) return true;
        }
        return true;
    }
    // The first entry with tag in the IFD at offset: its type, count and the offset of its value
    // field (inline values live in the field itself).
    bool findEntry(uint32_t ifd, uint16_t tag, uint16_t& type, uint32_t& count, size_t& valueAt) const;
    // A SHORT or LONG value.
    bool integer(uint32_t ifd, uint16_t tag, uint32_t& value) const;
    // The first length characters of an ASCII value of at least that many.
    std::optional<std::string> text(uint32_t ifd, uint16_t tag, size_t length) const;
    // The offset of the directory after the one at ifd; false at the last one (offset 0) or when
    // the link lies outside the bytes.
    bool nextIfd(uint32_t ifd, uint32_t& next) const;

    const uint8_t* data() const { return mData; }
    size_t size() const { return mSize; }

private:
    const uint8_t* mData;
    size_t mSize;
    bool mLittle = true;
};

// What a walk over a JPEG's segments before the scan finds.
struct JpegHead {
    // The TIFF structure of the first APP1 "Exif" segment (at most 64 KiB, a segment's bound);
    // empty without one.
    std::vector<uint8_t> exif;
    // The ICC profile of the APP2 "ICC_PROFILE" segments, joined in their order; empty without
    // one, or when a chunk is missing. Read only on the way to the frame header.
    std::vector<uint8_t> icc;
    // The stored size from the frame header (SOFn); 0 when the walk stopped before it.
    int width = 0;
    int height = 0;
};

enum class JpegHeadExtent {
    exif,          // stop at the EXIF segment
    exifAndFrame,  // go on to the frame header, gathering the colour profile
};

// A file walk reads segment headers up to this far into the file, then gives up: the EXIF
// segment and the frame header of a real file come long before, after at most a few colour
// profile and XMP segments.
inline constexpr size_t kJpegHeadWalkBytes = size_t(4) << 20;

// From a JPEG's bytes (all of the file or its start). False when they do not start as a JPEG.
bool jpegHeadOf(const uint8_t* data, size_t size, JpegHeadExtent extent, JpegHead& head);
// The same from an open file, read with pread from its start (the descriptor's offset stays),
// a window at a time: a large segment is stepped over without being read.
bool readJpegHead(int fd, JpegHeadExtent extent, JpegHead& head);

}  // namespace zr::io
