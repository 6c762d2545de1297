#include "engine/io/ZrExifBlock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace zr::io {
namespace {

constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

struct Span {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Bytes already in memory.
class MemorySource {
public:
    MemorySource(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    size_t limit() const { return mSize; }
    Span fetch(size_t at, size_t count) {
        if (at >= mSize) return {};
        return {mData + at, std::min(count, mSize - at)};
    }

private:
    const uint8_t* mData;
    size_t mSize;
};

// A file read a window at a time, so that runs of small segments cost one read, and a large
// segment is stepped over without being read.
class FileSource {
public:
    explicit FileSource(int fd) : mFd(fd), mBuffer(kWindow) {}
    size_t limit() const { return kJpegHeadWalkBytes; }
    Span fetch(size_t at, size_t count) {
        count = std::min(count, kWindow);
        if (at < mStart || at + count > mStart + mFilled) {
            mStart = at;
            mFilled = 0;
            while (mFilled < kWindow) {
                ssize_t got = ::pread(mFd, mBuffer.data() + mFilled, kWindow - mFilled, off_t(at + mFilled));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                mFilled += size_t(got);
            }
        }
        if (at - mStart >= mFilled) return {};
        return {mBuffer.data() + (at - mStart), std::min(count, mFilled - (at - mStart))};
    }

private:
    static constexpr size_t kWindow = 128 * 1024;  // more than the longest segment
    int mFd;
    std::vector<uint8_t> mBuffer;
    size_t mStart = 0;
    size_t mFilled = 0;
};

bool isJpegStart(Span start) {
    return start.size >= 2 && start.data[0] == 0xFF && start.data[1] == 0xD8;
}

// The start-of-frame markers of every coding process; C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic conditioning) share the range but start no frame.
bool isFrameMarker(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The chunks of an ICC profile split over APP2 segments, each "ICC_PROFILE\0", its 1-based
// number and the count of chunks before its bytes.
class IccChunks {
public:
    void add(const uint8_t* payload, size_t size) {
        static constexpr char kTag[] = "ICC_PROFILE";  // with its NUL: 12 bytes
        if (size < sizeof kTag + 2 || std::memcmp(payload, kTag, sizeof kTag) != 0) return;
        const uint8_t number = payload[sizeof kTag], count = payload[sizeof kTag + 1];
        if (number == 0 || number > count || (mCount != 0 && count != mCount)) {
            mBroken = true;
            return;
        }
        mCount = count;
        mChunks.resize(count);
        if (!mChunks[number - 1].empty()) mBroken = true;
        mChunks[number - 1].assign(payload + sizeof kTag + 2, payload + size);
    }
    std::vector<uint8_t> joined() const {
        std::vector<uint8_t> profile;
        if (mBroken) return profile;
        for (const std::vector<uint8_t>& chunk : mChunks) {
            if (chunk.empty()) return {};
            profile.insert(profile.end(), chunk.begin(), chunk.end());
        }
        return profile;
    }

private:
    std::vector<std::vector<uint8_t>> mChunks;
    uint8_t mCount = 0;
    bool mBroken = false;
};

template <class Source>
void walkSegments(Source& source, JpegHeadExtent extent, JpegHead& head) {
    IccChunks icc;
    bool exifSeen = false;
    size_t at = 2;
    while (at < source.limit()) {
        Span header = source.fetch(at, 4);
        if (header.size < 2 || header.data[0] != 0xFF) return;
        uint8_t marker = header.data[1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (header.size < 4 || marker == 0xDA || marker == 0xD9) return;  // the image data begins
        size_t length = size_t(header.data[2]) << 8 | header.data[3];
        if (length < 2) return;
        if (marker == 0xE1 && !exifSeen) {
            Span payload = source.fetch(at + 4, length - 2);
            if (payload.size > 6 && std::memcmp(payload.data, "Exif\0\0", 6) == 0) {
                head.exif.assign(payload.data + 6, payload.data + payload.size);
                exifSeen = true;
                if (extent == JpegHeadExtent::exif) return;
            }
        }
        if (marker == 0xE2 && extent == JpegHeadExtent::exifAndFrame) {
            Span payload = source.fetch(at + 4, length - 2);
            icc.add(payload.data, payload.size);
        }
        if (isFrameMarker(marker)) {
            Span frame = source.fetch(at + 4, 5);  // precision, height, width
            if (frame.size == 5) {
                head.height = frame.data[1] << 8 | frame.data[2];
                head.width = frame.data[3] << 8 | frame.data[4];
                head.icc = icc.joined();
            }
            return;
        }
        at += 2 + length;
    }
}

}  // namespace

bool TiffReader::readHeader(uint32_t& firstIfd) {
    if (!mData || mSize < 8) return false;
    if (mData[0] == 'I' && mData[1] == 'I')
        mLittle = true;
    else if (mData[0] == 'M' && mData[1] == 'M')
        mLittle = false;
    else
        return false;
    uint16_t magic = 0;
    return u16(2, magic) && magic == 42 && u32(4, firstIfd);
}

bool TiffReader::u16(size_t at, uint16_t& value) const {
    if (at > mSize || mSize - at < 2) return false;
    value = mLittle ? uint16_t(mData[at] | mData[at + 1] << 8) : uint16_t(mData[at] << 8 | mData[at + 1]);
    return true;
}

bool TiffReader::u32(size_t at, uint32_t& value) const {
    if (at > mSize || mSize - at < 4) return false;
    const uint8_t* p = mData + at;
    value = mLittle ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                    : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    return true;
}

bool TiffReader::findEntry(uint32_t ifd, uint16_t tag, uint16_t& type, uint32_t& count, size_t& valueAt) const {
    bool found = false;
    forEachEntry(ifd, [&](uint16_t entryTag, uint16_t entryType, uint32_t entryCount, size_t entry) {
        if (entryTag != tag) return true;
        type = entryType;
        count = entryCount;
        valueAt = entry + 8;
        found = true;
        return false;
    });
    return found;
}

bool TiffReader::integer(uint32_t ifd, uint16_t tag, uint32_t& value) const {
    uint16_t type = 0;
    uint32_t count = 0;
    size_t at = 0;
    if (!findEntry(ifd, tag, type, count, at) || count < 1) return false;
    if (type == kTypeShort) {
        uint16_t shortValue = 0;
        if (!u16(at, shortValue)) return false;
        value = shortValue;
        return true;
    }
    return type == kTypeLong && u32(at, value);
}

std::optional<std::string> TiffReader::text(uint32_t ifd, uint16_t tag, size_t length) const {
    uint16_t type = 0;
    uint32_t count = 0;
    size_t at = 0;
    if (!findEntry(ifd, tag, type, count, at) || type != kTypeAscii || count < length) return {};
    uint32_t offset = 0;
    if (count > 4 && !u32(at, offset)) return {};
    size_t start = count > 4 ? offset : at;
    if (start > mSize || mSize - start < length) return {};
    return std::string(reinterpret_cast<const char*>(mData + start), length);
}

bool TiffReader::nextIfd(uint32_t ifd, uint32_t& next) const {
    uint16_t entries = 0;
    if (!u16(ifd, entries) || !u32(size_t(ifd) + 2 + size_t(entries) * 12, next)) return false;
    // A link back to the same or an earlier directory would walk in circles.
    return next != 0 && next > ifd && next < mSize;
}

bool jpegHeadOf(const uint8_t* data, size_t size, JpegHeadExtent extent, JpegHead& head) {
    head = {};
    MemorySource source(data, size);
    if (!data || !isJpegStart(source.fetch(0, 2))) return false;
    walkSegments(source, extent, head);
    return true;
}

bool readJpegHead(int fd, JpegHeadExtent extent, JpegHead& head) {
    head = {};
    FileSource source(fd);
    if (!isJpegStart(source.fetch(0, 2))) return false;
    walkSegments(source, extent, head);
    return true;
}

}  // namespace zr::io
