#include "engine/io/ZrXmpLimits.h"

#include <cstring>

#include <zlib.h>

#include "base/ZrLog.h"
#include "engine/io/ZrExifBlock.h"

namespace zr::io {
namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const uint8_t* p) { return le16(p + 2) << 16 | le16(p); }

bool startsWith(const uint8_t* data, size_t size, std::string_view prefix) {
    return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// A zlib stream inflated up to one byte past the bound: enough to tell that it is too long.
std::string inflateBounded(const uint8_t* data, size_t size) {
    std::string out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return out;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
    char buffer[1 << 15];
    int status = Z_OK;
    while (status == Z_OK && out.size() <= kMaxXmpBytes) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        if (stream.avail_out == sizeof buffer && status == Z_OK) break;
    }
    inflateEnd(&stream);
    return out;
}

// The hex digits of a "Raw profile type" chunk ("\nxmp\n   <length>\n<hex lines>") as bytes,
// up to one byte past the bound.
std::string fromRawProfile(std::string_view text) {
    size_t lines = 0, at = 0;
    while (at < text.size() && lines < 3)
        if (text[at++] == '\n') ++lines;
    std::string out;
    int high = -1;
    for (; at < text.size() && out.size() <= kMaxXmpBytes; ++at) {
        const char c = text[at];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<char>(high << 4 | digit));
            high = -1;
        }
    }
    return out;
}

// The first XMP packet over the bounds found in a file, and the places that make Exiv2 read it.
class Scan {
public:
    explicit Scan(Bytes bytes) : mBytes(bytes) {}

    // offset: where to write patch, of which the original bytes are replaced.
    void check(std::string_view packet, size_t offset, std::vector<uint8_t> patch) {
        std::string why = xmpRefusal(packet);
        if (why.empty()) return;
        if (mRefusal.empty()) mRefusal = std::move(why);
        mPatches.push_back({offset, std::move(patch)});
    }

    // Every XMLPacket tag of the first directory of a TIFF structure at base; its count is set
    // to 0.
    void checkTiff(size_t base, size_t size) {
        if (base > mBytes.size || size > mBytes.size - base) return;
        const uint8_t* tiff = mBytes.data + base;
        TiffReader reader(tiff, size);
        uint32_t ifd = 0;
        if (!reader.readHeader(ifd)) return;
        reader.forEachEntry(ifd, [&](uint16_t tag, uint16_t type, uint32_t count, size_t entry) {
            if (tag != 0x02BC || (type != 1 && type != 2 && type != 7)) return true;  // BYTE, ASCII, UNDEFINED
            uint32_t offset = 0;
            reader.u32(entry + 8, offset);
            const size_t start = count <= 4 ? entry + 8 : offset;
            if (start <= size && count <= size - start)
                check(std::string_view(reinterpret_cast<const char*>(tiff + start), count), base + entry + 4,
                      {0, 0, 0, 0});
            return true;
        });
    }

    void jpeg() {
        static constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
        static constexpr std::string_view kExif("Exif\0\0", 6);
        size_t at = 2;
        while (at + 4 <= mBytes.size && mBytes.data[at] == 0xFF) {
            const uint8_t marker = mBytes.data[at + 1];
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            if (marker == 0xDA || marker == 0xD9) return;
            const size_t length = be16(mBytes.data + at + 2);
            if (length < 2 || at + 2 + length > mBytes.size) return;
            const uint8_t* data = mBytes.data + at + 4;
            const size_t size = length - 2;
            if (marker == 0xE1 && startsWith(data, size, kXmp))
                check(std::string_view(reinterpret_cast<const char*>(data) + kXmp.size(), size - kXmp.size()),
                      at + 4, {'X'});
            else if (marker == 0xE1 && startsWith(data, size, kExif))
                checkTiff(at + 4 + kExif.size(), size - kExif.size());
            at += 2 + length;
        }
    }

    void png() {
        size_t at = 8;
        while (at + 12 <= mBytes.size) {
            const size_t length = be32(mBytes.data + at);
            if (length > mBytes.size - at - 12) return;
            const std::string_view type(reinterpret_cast<const char*>(mBytes.data + at + 4), 4);
            const uint8_t* data = mBytes.data + at + 8;
            if (type == "eXIf") checkTiff(at + 8, length);
            if (type == "tEXt" || type == "zTXt" || type == "iTXt") pngText(at, type, data, length);
            if (type == "IEND") return;
            at += 12 + length;
        }
    }

    void webp() {
        size_t at = 12;
        while (at + 8 <= mBytes.size) {
            const std::string_view type(reinterpret_cast<const char*>(mBytes.data + at), 4);
            const size_t length = le32(mBytes.data + at + 4);
            if (length > mBytes.size - at - 8) return;
            if (type == "XMP ")
                check(std::string_view(reinterpret_cast<const char*>(mBytes.data + at + 8), length), at, {'X', 'M', 'P', 'X'});
            if (type == "EXIF") checkTiff(at + 8, length);
            at += 8 + length + (length & 1);
        }
    }

    void tiff() { checkTiff(0, mBytes.size); }

    const std::string& refusal() const { return mRefusal; }

    std::optional<std::vector<uint8_t>> patched() const {
        if (mPatches.empty()) return std::nullopt;
        std::vector<uint8_t> copy(mBytes.data, mBytes.data + mBytes.size);
        for (const Patch& patch : mPatches) std::memcpy(copy.data() + patch.offset, patch.bytes.data(), patch.bytes.size());
        return copy;
    }

private:
    // A text chunk under one of the keywords Exiv2 reads XMP from.
    void pngText(size_t chunk, std::string_view type, const uint8_t* data, size_t length) {
        const void* end = std::memchr(data, 0, length);
        if (!end) return;
        const size_t keywordLength = static_cast<const uint8_t*>(end) - data;
        const std::string_view keyword(reinterpret_cast<const char*>(data), keywordLength);
        const bool raw = keyword.rfind("Raw profile type xmp", 0) == 0;
        if (keyword != "XML:com.adobe.xmp" && !raw) return;
        size_t at = keywordLength + 1;
        bool compressed = type == "zTXt";
        if (type == "zTXt") {
            at += 1;
        } else if (type == "iTXt") {
            if (at + 2 > length) return;
            compressed = data[at] != 0;
            at += 2;
            for (int field = 0; field < 2; ++field) {
                const void* zero = at < length ? std::memchr(data + at, 0, length - at) : nullptr;
                if (!zero) return;
                at = static_cast<const uint8_t*>(zero) - data + 1;
            }
        }
        if (at > length) return;
        std::string text = compressed ? inflateBounded(data + at, length - at)
                                      : std::string(reinterpret_cast<const char*>(data) + at, length - at);
        if (raw) text = fromRawProfile(text);
        // Renamed to a chunk type nobody reads, "iTXx" and so on, and its checksum (over type
        // and data) with it.
        std::vector<uint8_t> renamed(data - 4, data);
        renamed[3] = 'x';
        const size_t before = mPatches.size();
        check(text, chunk + 4, renamed);
        if (mPatches.size() == before) return;
        uLong crc = crc32(0, renamed.data(), 4);
        crc = crc32(crc, data, static_cast<uInt>(length));
        mPatches.push_back({chunk + 8 + length, {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)}});
    }

    struct Patch {
        size_t offset;
        std::vector<uint8_t> bytes;
    };

    Bytes mBytes;
    std::string mRefusal;
    std::vector<Patch> mPatches;
};

}  // namespace

size_t xmpPropertyBound(std::string_view packet) {
    size_t count = 0;
    for (size_t i = 0; i < packet.size(); ++i) {
        const char c = packet[i];
        if (c == '=') ++count;
        else if (c == '<' && i + 1 < packet.size() && packet[i + 1] != '/' && packet[i + 1] != '?' && packet[i + 1] != '!')
            ++count;
    }
    return count;
}

std::string xmpRefusal(std::string_view packet) {
    if (packet.size() > kMaxXmpBytes)
        return zr::formatText("the XMP is too long to read (more than %zu bytes)", kMaxXmpBytes);
    if (xmpPropertyBound(packet) > kMaxXmpProperties)
        return zr::formatText("the XMP has too many properties to read (more than %zu)", kMaxXmpProperties);
    return {};
}

std::optional<std::vector<uint8_t>> withoutOversizedXmp(Bytes bytes, std::string& refusal) {
    Scan scan(bytes);
    const uint8_t* data = bytes.data;
    if (startsWith(data, bytes.size, "\xFF\xD8"))
        scan.jpeg();
    else if (startsWith(data, bytes.size, "\x89PNG\r\n\x1A\n"))
        scan.png();
    else if (startsWith(data, bytes.size, "RIFF") && bytes.size >= 12 && std::memcmp(data + 8, "WEBP", 4) == 0)
        scan.webp();
    else if (startsWith(data, bytes.size, "II") || startsWith(data, bytes.size, "MM"))
        scan.tiff();
    refusal = scan.refusal();
    return scan.patched();
}

bool emptyOversizedXmpTag(std::vector<uint8_t>& exif, std::string& refusal) {
    Scan scan(Bytes{exif.data(), exif.size()});
    scan.checkTiff(0, exif.size());
    std::optional<std::vector<uint8_t>> patched = scan.patched();
    if (!patched) return false;
    refusal = scan.refusal();
    exif = std::move(*patched);
    return true;
}

}  // namespace zr::io
