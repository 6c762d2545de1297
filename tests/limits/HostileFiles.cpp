#include "tests/limits/HostileFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
// After OpenCV, whose 64-bit type names libtiff's header marks deprecated.
#include <tiffio.h>
#include <zlib.h>

namespace limits {
namespace {

// Bits above the low 16 are dropped, which putLe32 relies on and which also cuts image sizes down
// to the 16-bit fields of GIF and OS/2 BMP.
void putLe16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putLe32(Bytes& out, uint32_t value) {
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

void putBe32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// The length field counts only the data, while the CRC covers the type and the data, hence the
// separate body. The type must have at least four characters.
Bytes pngChunk(const char* type, const Bytes& data) {
    Bytes chunk;
    putBe32(chunk, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    chunk.insert(chunk.end(), body.begin(), body.end());
    putBe32(chunk, crc32(body.data(), body.size()));
    return chunk;
}

// IFD entries of a little-endian TIFF structure, written in the order given.
struct Entry {
    uint16_t tag;
    uint16_t type;  // 1 byte, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL
    uint32_t count;
    uint32_t value;
};
constexpr uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5;

// The offset counts from the first byte of this header, so a directory placed right behind it has
// offset 8.
Bytes tiffHeader(uint32_t firstIfd) {
    Bytes out = {'I', 'I', 42, 0};
    putLe32(out, firstIfd);
    return out;
}

// The count is passed apart from the entries so that a directory can announce more entries than it
// holds. A directory takes 2 + 12 * n + 4 bytes, the sum that the offset calculations of the
// callers repeat. Writing the value as 32 bits also suits a single SHORT, because in little-endian
// order its two bytes come first in the field.
void putIfd(Bytes& out, uint16_t count, const std::vector<Entry>& entries, uint32_t next) {
    putLe16(out, count);
    for (const Entry& e : entries) {
        putLe16(out, e.tag);
        putLe16(out, e.type);
        putLe32(out, e.count);
        putLe32(out, e.value);
    }
    putLe32(out, next);
}

// A correct entry placed in front of the false one, so that a reader has something valid to find
// before it meets the lie.
constexpr Entry kOrientationUp{0x0112, kShort, 1, 1};
// The value of this entry is the offset of a further directory, which lets a block send a reader
// anywhere, even back to where it came from.
constexpr uint16_t kExifIfdTag = 0x8769;

}  // namespace

// A path that cannot be opened gives an empty vector, not an exception, so a caller that needs the
// file has to check for that.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream in its fail state through the write, so this one check
    // reports both errors.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Table-driven, reflected CRC-32 as PNG uses it. The table is built once, on the first call. Empty
// input gives 0, since the initial and the final inversion cancel out.
uint32_t crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The noise starts from a constant, so the same arguments give the same pixels on each call.
cv::Mat testPhoto(int width, int height, bool grain) {
    cv::Mat image(height, width, CV_8UC3);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The generator depends on unsigned arithmetic wrapping at 32 bits; a signed type
            // would make the overflow undefined.
            noise = noise * 1103515245u + 12345u;
            // The remainder is 0 to 8, so the grain lies between -4 and 4 and is added equally to
            // the three channels.
            int noiseValue = grain ? int((noise >> 16) % 9) - 4 : 0;
            double u = double(x) / width, v = double(y) / height;
            cv::Vec3b& px = image.at<cv::Vec3b>(y, x);
            // The sum can leave the byte range, so it has to saturate: in the top row at u = 0.5
            // the sine term is about -29, which becomes 0 instead of wrapping to a bright blue.
            px[0] = cv::saturate_cast<uint8_t>(200 * v + 30 * std::sin(9 * u) + noiseValue);
            px[1] = cv::saturate_cast<uint8_t>(120 + 90 * u * v + noiseValue);
            px[2] = cv::saturate_cast<uint8_t>(230 * u + noiseValue);
        }
    return image;
}

Bytes encodeWithOpenCv(const cv::Mat& bgr, const std::string& extension) {
    Bytes out;
    if (!cv::imencode(extension, bgr, out)) throw std::runtime_error("OpenCV cannot write " + extension);
    return out;
}

// Expects an 8-bit, three-channel image. As each LZW code is exactly 8 bits wide, codes can be
// stored as plain bytes without any bit packing.
Bytes encodeGif(const cv::Mat& bgr) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    putLe16(out, uint32_t(bgr.cols));
    putLe16(out, uint32_t(bgr.rows));
    out.insert(out.end(), {0xF6, 0, 0});  // global table of 2^(6+1) = 128 colours
    for (int i = 0; i < 128; ++i) {       // 4 levels of blue, 8 of green, 4 of red
        out.push_back(uint8_t((i & 3) * 85));
        out.push_back(uint8_t(((i >> 2) & 7) * 36));
        out.push_back(uint8_t(((i >> 5) & 3) * 85));
    }
    // The image descriptor: one frame at (0, 0) covering the whole canvas, with no colour table of
    // its own and no interlacing.
    out.push_back(0x2C);
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, uint32_t(bgr.cols));
    putLe16(out, uint32_t(bgr.rows));
    out.push_back(0);
    out.push_back(7);  // minimum code size 7: clear 128, end 129, codes 8 bits wide

    // A clear code before every 100 literals keeps the code table below 256 entries, so the
    // codes never widen past 8 bits.
    Bytes codes;
    // Starting at the limit makes the first pixel emit a clear code, which the stream should open
    // with. The first literal after a clear adds no table entry, so 100 literals add 99 and the
    // table ends at 130 + 99 = 229 entries.
    int sinceClear = 100;
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            if (sinceClear == 100) {
                codes.push_back(128);
                sinceClear = 0;
            }
            const cv::Vec3b& px = bgr.at<cv::Vec3b>(y, x);
            // The index mirrors the palette loop above: red in bits 0-1, green in bits 2-4, blue
            // in bits 5-6. For B, G, R = 200, 100, 50 it is 0 | 3 << 2 | 3 << 5 = 108, whose entry
            // is red 0, green 108, blue 255. The maximum is 127, so a pixel can't collide with the
            // clear or end code.
            codes.push_back(uint8_t((px[2] / 64) | ((px[1] / 32) << 2) | ((px[0] / 64) << 5)));
            ++sinceClear;
        }
    codes.push_back(129);
    // A sub-block's length is a single byte, so the codes are cut into pieces of at most 255: 600
    // codes become 255, 255 and 90.
    for (size_t at = 0; at < codes.size(); at += 255) {
        size_t n = std::min<size_t>(255, codes.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), codes.begin() + long(at), codes.begin() + long(at + n));
    }
    // An empty sub-block ends the image data, and the trailer byte after it ends the file.
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

// Signature, chunk lengths and CRCs are all correct, so a reader gets as far as believing the
// announced size.
Bytes pngAnnouncing(uint32_t width, uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putBe32(ihdr, width);
    putBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    Bytes header = pngChunk("IHDR", ihdr);
    out.insert(out.end(), header.begin(), header.end());
    // A zlib stream with one stored block of 16 zero bytes: the start of the first row only.
    Bytes idat = {0x78, 0x01, 0x01, 16, 0, 0xEF, 0xFF};
    idat.insert(idat.end(), 16, 0);
    // The low sum starts at 1 and zeros leave it there; the high sum adds that 1 for each of the
    // 16 bytes and reaches 16.
    putBe32(idat, 16u << 16 | 1u);  // Adler-32 of 16 zeros
    Bytes data = pngChunk("IDAT", idat);
    out.insert(out.end(), data.begin(), data.end());
    Bytes end = pngChunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Bytes tiffAnnouncing(uint32_t width, uint32_t height) {
    Bytes out = tiffHeader(8);
    // The strip follows the header, the entry count, nine entries and the next-directory offset: 8
    // + 2 + 108 + 4 = 122. Adding an entry means changing the 9 here and in the call below.
    const uint32_t stripOffset = 8 + 2 + 9 * 12 + 4;
    // RowsPerStrip equals the height, so the whole image is announced as one uncompressed strip,
    // while its byte count admits to the 16 bytes really present.
    putIfd(out, 9,
           {{256, kLong, 1, width},
            {257, kLong, 1, height},
            {258, kShort, 1, 8},
            {259, kShort, 1, 1},
            {262, kShort, 1, 1},
            {273, kLong, 1, stripOffset},
            {277, kShort, 1, 1},
            {278, kLong, 1, height},
            {279, kLong, 1, 16}},
           0);
    out.insert(out.end(), 16, 0x80);
    return out;
}

Bytes tiffWithSizeTagsTwice(uint32_t first, uint32_t last) {
    constexpr uint16_t kEntries = 11;
    const uint32_t bitsOffset = 8 + 2 + kEntries * 12 + 4;
    // Three SHORTs need 6 bytes and do not fit the 4-byte value field, so they stand between the
    // directory and the strip.
    const uint32_t stripOffset = bitsOffset + 6;
    Bytes out = tiffHeader(8);
    // Strip rows and byte count agree with the last size, so only the first copies of width and
    // height contradict the pixel data.
    putIfd(out, kEntries,
           {{256, kLong, 1, first},
            {256, kLong, 1, last},
            {257, kLong, 1, first},
            {257, kLong, 1, last},
            {258, kShort, 3, bitsOffset},
            {259, kShort, 1, 1},
            {262, kShort, 1, 2},
            {273, kLong, 1, stripOffset},
            {277, kShort, 1, 3},
            {278, kLong, 1, last},
            {279, kLong, 1, last * last * 3}},
           0);
    for (int i = 0; i < 3; ++i) putLe16(out, 8);
    // The small image's samples, so that a reader that believes the last copy decodes it whole.
    out.insert(out.end(), size_t(last) * last * 3, 0x80);
    return out;
}

Bytes tiffBigEndianRgba16(uint32_t width, uint32_t height) {
    auto be16 = [](Bytes& b, uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    auto be32 = [&](Bytes& b, uint32_t v) {
        be16(b, v >> 16);
        be16(b, v & 0xFFFF);
    };
    // Big-endian entries: a SHORT value sits in the first two bytes of the value field.
    auto entry = [&](Bytes& b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        be16(b, tag);
        be16(b, type);
        be32(b, count);
        // Written as 32 bits, a SHORT of 1 would be 00 00 00 01 and read back as 0; it has to be
        // 00 01 00 00. The array of four at an offset takes the other branch, because there the
        // field holds a 32-bit offset.
        if (type == kShort && count == 1) {
            be16(b, value);
            be16(b, 0);
        } else {
            be32(b, value);
        }
    };
    constexpr uint16_t kEntries = 10;
    const uint32_t bitsOffset = 8 + 2 + kEntries * 12 + 4;
    // Four SHORTs take 8 bytes, which puts the strip at 134 + 8 = 142.
    const uint32_t stripOffset = bitsOffset + 8;
    Bytes out = {'M', 'M', 0, 42};
    be32(out, 8);
    be16(out, kEntries);
    entry(out, 256, kLong, 1, width);
    entry(out, 257, kLong, 1, height);
    entry(out, 258, kShort, 4, bitsOffset);
    entry(out, 259, kShort, 1, 1);
    entry(out, 262, kShort, 1, 2);
    entry(out, 273, kLong, 1, stripOffset);
    entry(out, 277, kShort, 1, 4);
    entry(out, 278, kLong, 1, height);
    // 64 bytes are eight pixels of four 16-bit samples, whatever size is announced.
    entry(out, 279, kLong, 1, 64);
    entry(out, 338, kShort, 1, 2);  // unassociated alpha
    be32(out, 0);
    for (int i = 0; i < 4; ++i) be16(out, 16);
    out.insert(out.end(), 64, 0x80);
    return out;
}

namespace {

// A BMP of the given header (40 or 124 bytes, or 12 for OS/2), palette, masks and pixel data.
Bytes bmpFile(uint32_t infoSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
              const Bytes& palette, const std::vector<uint32_t>& masks, const Bytes& data) {
    Bytes info;
    // The 12-byte header has 16-bit sizes and no fields for compression or palette length, so
    // those arguments have no effect on it. In the longer header a negative height keeps its two's
    // complement bits, which marks the rows as stored from the top.
    if (infoSize == 12) {
        putLe32(info, 12);
        putLe16(info, uint32_t(width));
        putLe16(info, uint32_t(height));
        putLe16(info, 1);
        putLe16(info, bits);
    } else {
        putLe32(info, infoSize);
        putLe32(info, uint32_t(width));
        putLe32(info, uint32_t(height));
        putLe16(info, 1);
        putLe16(info, bits);
        putLe32(info, compression);
        putLe32(info, uint32_t(data.size()));
        putLe32(info, 2835);
        putLe32(info, 2835);
        putLe32(info, uint32_t(palette.size() / 4));  // colours used
        putLe32(info, 0);
        // Longer headers hold the four masks inside, from byte 40 on, and zeros fill the rest.
        // With a 40-byte header the masks follow it and are not counted in its size field.
        if (infoSize > 40) {
            for (size_t i = 0; i < 4; ++i) putLe32(info, i < masks.size() ? masks[i] : 0);
            info.resize(infoSize, 0);
        } else {
            for (uint32_t mask : masks) putLe32(info, mask);
        }
    }
    // The info size already includes masks written behind a 40-byte header: for the 5-6-5 file the
    // pixels start at 14 + 40 + 12 = 66.
    const uint32_t offset = uint32_t(14 + info.size() + palette.size());
    Bytes out = {'B', 'M'};
    putLe32(out, offset + uint32_t(data.size()));
    putLe32(out, 0);
    putLe32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Colours i * 16 + (0, 40, 80), as B, G, R, reserved entries (B, G, R for OS/2).
Bytes bmpPalette(int count, bool os2 = false) {
    Bytes palette;
    for (int i = 0; i < count; ++i) {
        // The sums wrap at 256, so entry 15 is 240, 24, 64.
        palette.insert(palette.end(), {uint8_t(i * 16), uint8_t(i * 16 + 40), uint8_t(i * 16 + 80)});
        if (!os2) palette.push_back(0);
    }
    return palette;
}

}  // namespace

std::vector<BmpKind> bmpKinds() {
    constexpr int w = 6, h = 4;
    std::vector<BmpKind> kinds;
    {
        Bytes data;  // rows padded to 4 bytes; bits from the most significant
        // The top six bits are the pixels, 010101 in even rows and 101010 in odd ones, which gives
        // a checkerboard of the two palette colours.
        for (int y = 0; y < h; ++y) data.insert(data.end(), {uint8_t(y % 2 ? 0xA8 : 0x54), 0, 0, 0});
        kinds.push_back({"1-bit palette", bmpFile(40, w, h, 1, 0, bmpPalette(2), {}, data)});
    }
    {
        // A run, an absolute run of odd length (padded), end of line; end of bitmap.
        Bytes data = {3, 5, 0, 3, 1, 2, 7, 0, 0, 0, 6, 9, 0, 0, 6, 3, 0, 0, 2, 4, 4, 1, 0, 1};
        // The rows decode to 5 5 5 1 2 7, then six 9s, six 3s and 4 4 1 1 1 1, the bottom row
        // first. The highest index, 9, lies within the 12 palette entries.
        kinds.push_back({"RLE8", bmpFile(40, w, h, 8, 1, bmpPalette(12), {}, data)});
    }
    {
        Bytes data = {6, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 0, 4, 0x77, 0, 0, 6, 0x9a, 0, 1};
        // A run alternates the two halves of its byte, so 6, 0x12 gives 1 2 1 2 1 2. The second
        // and third rows end after four of six pixels, so the file also exercises an early end of
        // line.
        kinds.push_back({"RLE4", bmpFile(40, w, h, 4, 2, bmpPalette(16), {}, data)});
    }
    {
        Bytes data;
        for (int y = 0; y < h; ++y) {
            // The largest values are 25, 45 and 24, so no field spills into its neighbour.
            for (int x = 0; x < w; ++x) putLe16(data, uint32_t((x * 5) << 11 | (y * 15) << 5 | (x + y) * 3));
            putLe16(data, 0);
        }
        kinds.push_back({"16-bit 5-6-5 bit fields", bmpFile(40, w, h, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, data)});
    }
    {
        Bytes data;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data.insert(data.end(), {uint8_t(x * 40), uint8_t(y * 60), uint8_t(200), uint8_t(x * 50 + y)});
        // Alpha runs from 0 to 253 and differs from pixel to pixel, so a lost or misplaced alpha
        // channel shows. Rows of 24 bytes need no padding.
        kinds.push_back({"32-bit with alpha mask",
                         bmpFile(124, w, h, 32, 3, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, data)});
    }
    {
        Bytes data;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) data.insert(data.end(), {uint8_t(x * 30), uint8_t(y * 50), uint8_t(x * y * 10)});
            // Six pixels take 18 bytes, and rows are padded to a multiple of 4, here 20.
            data.insert(data.end(), 2, 0);
        }
        // Both files share the same rows: the negative height makes the first one the top row, the
        // OS/2 file takes it as the bottom row, so the two pictures are vertical mirror images.
        kinds.push_back({"24-bit top-down", bmpFile(40, w, -h, 24, 0, {}, {}, data)});
        kinds.push_back({"24-bit OS/2 header", bmpFile(12, w, h, 24, 0, {}, {}, data)});
    }
    return kinds;
}

Bytes bmpAnnouncing(int32_t width, int32_t height) {
    Bytes out = {'B', 'M'};
    putLe32(out, 54 + 16);
    putLe32(out, 0);
    // The pixel data starts after the 14-byte file header and the 40-byte info header.
    putLe32(out, 54);
    putLe32(out, 40);
    putLe32(out, uint32_t(width));
    putLe32(out, uint32_t(height));
    putLe16(out, 1);
    putLe16(out, 24);
    // Six zero fields complete the 40-byte header, with compression 0 meaning plain pixels.
    for (int i = 0; i < 6; ++i) putLe32(out, 0);
    out.insert(out.end(), 16, 0x80);
    return out;
}

Bytes webpAnimationAnnouncing(uint32_t width, uint32_t height) {
    auto putLe24 = [](Bytes& out, uint32_t value) {
        for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto chunk = [](Bytes& out, const char* fourcc, const Bytes& data) {
        out.insert(out.end(), fourcc, fourcc + 4);
        putLe32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's size: the
        // 17-byte lossless data is stored as 18 bytes but announced as 17.
        if (data.size() % 2) out.push_back(0);
    };
    // Flags: animation and alpha; then the canvas's width - 1 and height - 1.
    Bytes header = {0x12, 0, 0, 0};
    // Sizes are stored less one in 24 bits, so the width and height must be at least 1; a 0 would
    // wrap and announce the largest canvas.
    putLe24(header, width - 1);
    putLe24(header, height - 1);
    const Bytes animation = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0};  // background colour, loop count
    // A 16 x 12 lossless frame of one colour at (0, 0), 100 ms.
    const Bytes lossless = {0x2f, 0x0f, 0xc0, 0x02, 0x00, 0x07, 0x50, 0xad, 0x52,
                            0x14, 0xb9, 0xff, 0x81, 0x88, 0xe8, 0x7f, 0x00};
    Bytes frame;
    // The frame header holds position, size less one and duration; the flag byte after them makes
    // the frame replace the canvas pixels instead of blending with them.
    putLe24(frame, 0);
    putLe24(frame, 0);
    putLe24(frame, 15);
    putLe24(frame, 11);
    putLe24(frame, 100);
    frame.push_back(0x02);
    chunk(frame, "VP8L", lossless);
    Bytes body = {'W', 'E', 'B', 'P'};
    chunk(body, "VP8X", header);
    chunk(body, "ANIM", animation);
    chunk(body, "ANMF", frame);
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after itself, including the WEBP tag, which is why the body
    // starts with that tag.
    putLe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void writeBilevelTiff(const std::string& path, uint32_t width, uint32_t height) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("libtiff cannot write " + path);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 512);
    Bytes row((width + 7) / 8, 0);
    for (uint32_t y = 0; y < height; ++y)
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
            TIFFClose(tiff);
            throw std::runtime_error("libtiff failed to write " + path);
        }
    TIFFClose(tiff);
}

Bytes jpegAnnouncing(uint16_t width, uint16_t height) {
    Bytes out = encodeWithOpenCv(testPhoto(16, 16), ".jpg");
    // The scan starts behind the two SOI bytes and takes the first baseline or progressive frame
    // marker. After the marker come two length bytes and the precision, so the height is at offset
    // 5 and the width at 7. Only these four bytes change; the compressed data still describes 16 x
    // 16 pixels.
    for (size_t i = 2; i + 8 < out.size(); ++i)
        if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
            out[i + 5] = uint8_t(height >> 8);
            out[i + 6] = uint8_t(height);
            out[i + 7] = uint8_t(width >> 8);
            out[i + 8] = uint8_t(width);
            return out;
        }
    throw std::runtime_error("no frame header in OpenCV's JPEG");
}

namespace {

// Offsets of every marker outside the entropy-coded data, SOI included.
std::vector<size_t> jpegMarkers(const Bytes& jpeg) {
    std::vector<size_t> markers;
    size_t at = 0;
    while (at + 1 < jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        markers.push_back(at);
        if (marker == 0xD8) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || at + 3 >= jpeg.size()) break;
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (marker != 0xDA) continue;
        // The scan's data runs to the next marker that is neither a stuffed byte nor a restart.
        while (at + 1 < jpeg.size() &&
               !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
            ++at;
    }
    return markers;
}

size_t nthMarker(const Bytes& jpeg, uint8_t marker, int n) {
    for (size_t at : jpegMarkers(jpeg))
        if (jpeg[at + 1] == marker && n-- == 0) return at;
    throw std::runtime_error("the JPEG lacks the marker to damage");
}

}  // namespace

Bytes jpegWithStrayBytes(const Bytes& jpeg) {
    const std::vector<size_t> markers = jpegMarkers(jpeg);
    if (markers.size() < 3) throw std::runtime_error("the JPEG has too few segments");
    Bytes out = jpeg;
    const Bytes stray = {0x00, 0x11, 0x22};
    out.insert(out.begin() + static_cast<long>(markers[2]), stray.begin(), stray.end());
    return out;
}

Bytes jpegWithUnknownComponentInSecondScan(const Bytes& jpeg) {
    Bytes out = jpeg;
    // FF DA, length, component count, then the first component's id.
    out[nthMarker(jpeg, 0xDA, 1) + 5] = 0x7F;
    return out;
}

Bytes jpegAsTwelveBit(const Bytes& jpeg) {
    Bytes out = jpeg;
    const size_t frame = nthMarker(jpeg, 0xC0, 0);
    out[frame + 1] = 0xC1;
    out[frame + 4] = 12;
    return out;
}

Bytes jpegWithLastScanRepeated(const Bytes& progressive, int times) {
    size_t last = 0;
    for (size_t at : jpegMarkers(progressive))
        if (progressive[at + 1] == 0xDA) last = at;
    const size_t end = progressive.size() - 2;  // EOI
    if (last == 0 || progressive[end] != 0xFF || progressive[end + 1] != 0xD9)
        throw std::runtime_error("not a progressive JPEG ending in EOI");
    Bytes out(progressive.begin(), progressive.begin() + static_cast<long>(end));
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), progressive.begin() + static_cast<long>(last), progressive.begin() + static_cast<long>(end));
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

std::vector<LyingExif> lyingExifBlocks() {
    std::vector<LyingExif> blocks;
    auto add = [&](std::string name, Bytes tiff) { blocks.push_back({std::move(name), std::move(tiff)}); };

    add("first directory past the end", tiffHeader(0x7FFFFFF0));
    // The block is 10 bytes long, so only one of the two bytes of the entry count can be read.
    add("first directory at the last byte", [] {
        Bytes b = tiffHeader(9);
        b.push_back(0);
        b.push_back(0xFF);
        return b;
    }());
    // 65535 entries would take 786420 bytes, but the whole block has 26.
    add("entry count beyond the block", [] {
        Bytes b = tiffHeader(8);
        putIfd(b, 0xFFFF, {kOrientationUp}, 0);
        return b;
    }());
    add("exif directory past the end", [] {
        Bytes b = tiffHeader(8);
        putIfd(b, 2, {kOrientationUp, {kExifIfdTag, kLong, 1, 0x7FFFFF00}}, 0);
        return b;
    }());
    // Offset 8 is the directory that holds this entry, so a reader that follows it without
    // remembering where it has been never finishes.
    add("exif directory is the first directory", [] {
        Bytes b = tiffHeader(8);
        putIfd(b, 2, {kOrientationUp, {kExifIfdTag, kLong, 1, 8}}, 0);
        return b;
    }());
    add("directory chain loops back", [] {
        Bytes b = tiffHeader(8);
        putIfd(b, 1, {kOrientationUp}, 8);
        return b;
    }());
    // The offset itself is inside the 38-byte block; only the count reaches beyond it, so checking
    // the offset alone is not enough.
    add("text longer than the block", [] {
        Bytes b = tiffHeader(8);
        putIfd(b, 2, {kOrientationUp, {0x010F, kAscii, 0x7FFFFFFF, 26}}, 0);
        return b;
    }());
    // 16 rationals take 128 bytes, and 0xFFFFFFF8 + 128 wraps to 0x78 in 32 bits, so an end
    // computed that way looks small.
    add("value offset wraps around", [] {
        Bytes b = tiffHeader(8);
        putIfd(b, 2, {kOrientationUp, {0x011A, kRational, 16, 0xFFFFFFF8}}, 0);
        return b;
    }());
    // Here offset plus size wraps to 8 + 0xFFFFFFFF = 7, which lies inside the block and would
    // pass a 32-bit bounds check.
    add("value count overflows its size", [] {
        Bytes b = tiffHeader(8);
        putIfd(b, 2, {kOrientationUp, {0x02BC, kByte, 0xFFFFFFFF, 8}}, 0);
        return b;
    }());
    add("header cut short", Bytes{'I', 'I', 42, 0, 8});
    return blocks;
}

Bytes exifWithOrientations(const std::vector<uint16_t>& values) {
    Bytes b = tiffHeader(8);
    std::vector<Entry> entries;
    for (uint16_t value : values) entries.push_back({kOrientationUp.tag, kShort, 1, value});
    putIfd(b, uint16_t(entries.size()), entries, 0);
    return b;
}

std::string xmpPacketOf(size_t properties) {
    std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:p=\"urn:p/\"";
    // Names of letters, as short as they come: p:a, p:b, ..., p:ba, ...
    for (size_t i = 1; i < properties; ++i) {
        std::string name;
        for (size_t n = i; n > 0; n /= 26) name.insert(name.begin(), char('a' + n % 26));
        packet += " p:" + name + "=\"\"";
    }
    return packet + "/></rdf:RDF></x:xmpmeta>";
}

Bytes withJpegXmp(const Bytes& jpeg, const std::string& packet) {
    static const std::string kSignature("http://ns.adobe.com/xap/1.0/\0", 29);
    const size_t length = 2 + kSignature.size() + packet.size();
    if (length > 0xFFFF) throw std::runtime_error("the packet does not fit a JPEG segment");
    Bytes segment = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    append(segment, kSignature);
    append(segment, packet);
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes withPngXmp(const Bytes& png, const std::string& packet, bool compressed) {
    Bytes data;
    append(data, std::string("XML:com.adobe.xmp\0", 18));
    data.push_back(compressed ? 1 : 0);
    data.push_back(0);
    data.push_back(0);  // no language
    data.push_back(0);  // no translated keyword
    if (compressed) {
        std::vector<uchar> deflated;
        uLongf size = compressBound(uLong(packet.size()));
        deflated.resize(size);
        if (compress(deflated.data(), &size, reinterpret_cast<const Bytef*>(packet.data()), uLong(packet.size())) != Z_OK)
            throw std::runtime_error("zlib refused the packet");
        data.insert(data.end(), deflated.begin(), deflated.begin() + long(size));
    } else {
        append(data, packet);
    }
    const size_t afterHeader = 8 + 4 + 4 + 13 + 4;
    Bytes chunk = pngChunk("iTXt", data);
    Bytes out(png.begin(), png.begin() + long(afterHeader));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + long(afterHeader), png.end());
    return out;
}

Bytes withPngChunkClaiming(const Bytes& png, const char* type, uint32_t claimed) {
    Bytes chunk;
    for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(claimed >> (24 - 8 * i)));
    append(chunk, std::string(type, 4));
    append(chunk, std::string("Raw profile type", 16));
    const size_t afterHeader = 8 + 4 + 4 + 13 + 4;
    Bytes out(png.begin(), png.begin() + long(afterHeader));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + long(afterHeader), png.end());
    return out;
}

Bytes exifWithXmpPacket(const std::string& packet) {
    Bytes b = tiffHeader(8);
    const uint32_t valueAt = 8 + 2 + 2 * 12 + 4;
    putIfd(b, 2, {{kOrientationUp.tag, kShort, 1, 6}, {0x02BC, kByte, uint32_t(packet.size()), valueAt}}, 0);
    append(b, packet);
    return b;
}

Bytes withJpegExif(const Bytes& jpeg, const Bytes& tiff) {
    Bytes segment = {0xFF, 0xE1};
    // The segment length counts its own two bytes and the six of the identifier. It has 16 bits,
    // so the TIFF block may have at most 65527 bytes.
    const size_t length = 2 + 6 + tiff.size();
    segment.push_back(uint8_t(length >> 8));
    segment.push_back(uint8_t(length));
    // The explicit length keeps the two zero bytes; without it the string would end after "Exif".
    append(segment, std::string("Exif\0\0", 6));
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes withPngExif(const Bytes& png, const Bytes& tiff) {
    // Signature, then the IHDR chunk's length, type, 13 data bytes and CRC: 33 bytes, which the
    // given PNG must at least have.
    const size_t afterHeader = 8 + 4 + 4 + 13 + 4;
    Bytes chunk = pngChunk("eXIf", tiff);
    Bytes out(png.begin(), png.begin() + long(afterHeader));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + long(afterHeader), png.end());
    return out;
}

}  // namespace limits
