#include "engine/io/ZrImageSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <libheif/heif.h>

#include "engine/io/ZrImageIO.h"

namespace zr::io {
namespace {

class Fd {
public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd() {
        if (mFd >= 0) ::close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

bool startsWith(Bytes bytes, size_t offset, const char* magic, size_t length) {
    return bytes.size >= offset + length && std::memcmp(bytes.data + offset, magic, length) == 0;
}

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A TIFF's first IFD: ImageWidth, ImageLength and BitsPerSample; classic and BigTIFF. OpenCV
// delivers at most four channels.
OtherHeader readTiffHeader(Bytes bytes) {
    OtherHeader header;
    if (bytes.size < 16) return header;
    const bool little = bytes.data[0] == 'I';
    const bool big = bytes.data[2] == 0x2b || bytes.data[3] == 0x2b;
    auto read = [&](uint64_t offset, int length) -> uint64_t {
        uint64_t value = 0;
        for (int i = 0; i < length; ++i) {
            uint8_t byte = bytes.data[offset + static_cast<uint64_t>(little ? length - 1 - i : i)];
            value = (value << 8) | byte;
        }
        return value;
    };
    const int offsetSize = big ? 8 : 4;
    const int countSize = big ? 8 : 2;
    const int entrySize = big ? 20 : 12;
    uint64_t ifd = read(big ? 8 : 4, offsetSize);
    if (ifd > bytes.size || bytes.size - ifd < static_cast<uint64_t>(countSize)) return header;
    uint64_t count = read(ifd, countSize);
    uint64_t first = ifd + static_cast<uint64_t>(countSize);
    if (count > (bytes.size - first) / static_cast<uint64_t>(entrySize)) return header;
    uint64_t width = 0, height = 0, bits = 1;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t entry = first + i * static_cast<uint64_t>(entrySize);
        uint64_t tag = read(entry, 2);
        uint64_t type = read(entry + 2, 2);
        uint64_t valueOffset = entry + 4 + static_cast<uint64_t>(offsetSize);
        // Only SHORT and LONG values stored in the entry itself matter here.
        uint64_t value = type == 3 ? read(valueOffset, 2) : type == 4 ? read(valueOffset, 4)
                       : (type == 16 && big) ? read(valueOffset, 8) : 0;
        if (tag == 256) width = value;
        else if (tag == 257) height = value;
        else if (tag == 258) bits = value;
    }
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return header;
    header.ok = true;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    header.channels = 4;
    header.bytesPerSample = bits > 8 ? static_cast<int>(std::min<uint64_t>((bits + 7) / 8, 8)) : 1;
    return header;
}

OtherHeader readWebpHeader(Bytes bytes) {
    OtherHeader header;
    if (bytes.size < 30) return header;
    const uint8_t* chunk = bytes.data + 12;
    uint32_t width = 0, height = 0;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // Frame tag (3 bytes), start code 9d 01 2a, then 14-bit width and height.
        const uint8_t* frame = chunk + 8;
        if (frame[3] != 0x9d || frame[4] != 0x01 || frame[5] != 0x2a) return header;
        width = le16(frame + 6) & 0x3fff;
        height = le16(frame + 8) & 0x3fff;
    } else if (std::memcmp(chunk, "VP8L", 4) == 0) {
        const uint8_t* bits = chunk + 8;
        if (bits[0] != 0x2f) return header;
        uint32_t packed = le32(bits + 1);
        width = (packed & 0x3fff) + 1;
        height = ((packed >> 14) & 0x3fff) + 1;
    } else if (std::memcmp(chunk, "VP8X", 4) == 0) {
        width = le24(chunk + 12) + 1;
        height = le24(chunk + 15) + 1;
    } else {
        return header;
    }
    if (width == 0 || height == 0) return header;
    header.ok = true;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    return header;
}

OtherHeader readBmpHeader(Bytes bytes) {
    OtherHeader header;
    if (bytes.size < 26) return header;
    uint32_t infoSize = le32(bytes.data + 14);
    int64_t width, height;
    if (infoSize == 12) {
        width = le16(bytes.data + 18);
        height = le16(bytes.data + 20);
    } else {
        width = static_cast<int32_t>(le32(bytes.data + 18));
        height = static_cast<int32_t>(le32(bytes.data + 22));
    }
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return header;
    header.ok = true;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    return header;
}

OtherHeader readGifHeader(Bytes bytes) {
    OtherHeader header;
    if (bytes.size < 10) return header;
    header.width = static_cast<int>(le16(bytes.data + 6));
    header.height = static_cast<int>(le16(bytes.data + 8));
    header.ok = header.width > 0 && header.height > 0;
    return header;
}

}  // namespace

bool ImageSource::open(const std::string& path) {
    mData.reset();
    mSize = 0;
    mFormat = Format::unknown;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat status;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (status.st_size <= 0 || static_cast<uint64_t>(status.st_size) > kZrMaxFileBytes) return false;
    size_t size = static_cast<size_t>(status.st_size);
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (!data) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd.get(), data.get() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    // A file that shrank while being read is read as far as it goes.
    if (done == 0) return false;
    mData = std::move(data);
    mSize = done;
    mFormat = formatOf(bytes());
    return true;
}

Format formatOf(Bytes bytes) {
    if (startsWith(bytes, 0, "\xff\xd8\xff", 3)) return Format::jpeg;
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n", 8)) return Format::png;
    if (startsWith(bytes, 4, "ftyp", 4)) {
        heif_filetype_result type = heif_check_filetype(bytes.data, static_cast<int>(std::min<size_t>(bytes.size, 64)));
        if (type == heif_filetype_yes_supported || type == heif_filetype_maybe) return Format::heif;
        return Format::unknown;
    }
    if (startsWith(bytes, 0, "II*\0", 4) || startsWith(bytes, 0, "MM\0*", 4) ||
        startsWith(bytes, 0, "II+\0", 4) || startsWith(bytes, 0, "MM\0+", 4))
        return Format::tiff;
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4)) return Format::webp;
    if (startsWith(bytes, 0, "BM", 2)) return Format::bmp;
    if (startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6)) return Format::gif;
    return Format::unknown;
}

OtherHeader readOtherHeader(Bytes bytes, Format format) {
    switch (format) {
    case Format::tiff: return readTiffHeader(bytes);
    case Format::webp: return readWebpHeader(bytes);
    case Format::bmp: return readBmpHeader(bytes);
    case Format::gif: return readGifHeader(bytes);
    default: return {};
    }
}

}  // namespace zr::io
