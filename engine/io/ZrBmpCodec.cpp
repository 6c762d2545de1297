// BMP, read by hand: the format is small and fully described by its headers. Uncompressed 1, 4,
// 8 (palette), 16, 24 and 32 bits, bit-field masks (with alpha when the file has an alpha
// mask), and RLE8 and RLE4; bottom-up and top-down rows; Windows and OS/2 headers. Embedded
// JPEG or PNG data is refused. Every read is bounds-checked against the file.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engine/io/ZrCodec.h"

namespace zr::io {
namespace {

// Compression codes of the BMP header. Other codes, such as those for embedded JPEG and PNG, reach
// the default case of readLayout and are refused.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
constexpr size_t kFileHeaderSize = 14;

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// Assembled byte by byte, so p needs no alignment. The top byte is widened to unsigned first,
// since shifting a value of 128 or more by 24 would reach the sign bit of int.
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Mask {
    uint32_t bits = 0;
    int shift = 0;
    int width = 0;

    explicit Mask(uint32_t mask = 0) : bits(mask) {
        // A zero mask keeps width 0; its count of trailing zeros would be 32, too large a shift
        // for 32 bits.
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        width = std::popcount(mask >> shift);
    }
    // The masked field scaled to 0..255.
    uint8_t value(uint32_t pixel) const {
        const uint64_t field = (pixel & bits) >> shift;
        const uint64_t top = (uint64_t(1) << width) - 1;
        return static_cast<uint8_t>((field * 255 + top / 2) / top);
    }
};

// Describes a file only when ok is true; a refused one may leave some fields filled. The palette
// serves 1, 4 and 8 bits, the masks 16 and 32.
struct BmpLayout {
    bool ok = false;
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    uint32_t compression = kRgb;
    uint32_t dataOffset = 0;
    Mask red, green, blue, alpha;
    std::vector<std::array<uint8_t, 3>> palette;  // R, G, B

    int channels() const { return alpha.bits ? 4 : 3; }
};

BmpLayout readLayout(Bytes bytes) {
    BmpLayout layout;
    // 14 bytes of file header plus the smallest info header, so the fixed reads below stay inside
    // the file.
    if (bytes.size < kFileHeaderSize + 12) return layout;
    const uint8_t* data = bytes.data;
    layout.dataOffset = le32(data + 10);
    const uint32_t infoSize = le32(data + 14);
    if (infoSize < 12 || infoSize > bytes.size - kFileHeaderSize) return layout;
    const uint8_t* info = data + kFileHeaderSize;
    int64_t width, height;
    uint32_t colours = 0;
    size_t paletteEntry = 4;
    // The 12-byte OS/2 header has unsigned 16-bit sizes, no compression field and palette entries
    // of three bytes instead of four.
    if (infoSize == 12) {
        width = le16(info + 4);
        height = le16(info + 6);
        layout.bitsPerPixel = static_cast<int>(le16(info + 10));
        paletteEntry = 3;
    } else {
        if (infoSize < 40) return layout;
        width = static_cast<int32_t>(le32(info + 4));
        height = static_cast<int32_t>(le32(info + 8));
        layout.bitsPerPixel = static_cast<int>(le16(info + 14));
        layout.compression = le32(info + 16);
        colours = le32(info + 32);
    }
    // A negative height marks rows stored from the top. The 64-bit type lets even the lowest
    // 32-bit value be negated; the result then fails the INT32_MAX test.
    layout.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return layout;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);

    const int bits = layout.bitsPerPixel;
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    switch (layout.compression) {
    case kRgb:
        if (!paletted && bits != 16 && bits != 24 && bits != 32) return layout;
        break;
    case kRle8:
        if (bits != 8) return layout;
        break;
    case kRle4:
        if (bits != 4) return layout;
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (bits != 16 && bits != 32) return layout;
        break;
    default:
        return layout;
    }

    // Masks: inside a header of 52 bytes or more, else right after a 40-byte one.
    size_t afterInfo = kFileHeaderSize + infoSize;
    if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
        // A fourth mask, for alpha, is read when the compression code asks for it or the header is
        // long enough to hold it.
        const size_t maskCount = layout.compression == kAlphaBitFields || infoSize >= 56 ? 4 : 3;
        const size_t maskAt = infoSize >= 52 ? kFileHeaderSize + 40 : afterInfo;
        if (maskAt + maskCount * 4 > bytes.size) return layout;
        layout.red = Mask(le32(data + maskAt));
        layout.green = Mask(le32(data + maskAt + 4));
        layout.blue = Mask(le32(data + maskAt + 8));
        if (maskCount == 4) layout.alpha = Mask(le32(data + maskAt + 12));
        if (infoSize < 52) afterInfo += maskCount * 4;
    } else if (bits == 16) {
        layout.red = Mask(0x7c00), layout.green = Mask(0x03e0), layout.blue = Mask(0x001f);
    } else if (bits == 32) {
        // The alpha mask stays empty here, so the fourth byte of a pixel is ignored and the
        // picture has three channels.
        layout.red = Mask(0xff0000), layout.green = Mask(0xff00), layout.blue = Mask(0xff);
    }

    if (paletted) {
        const uint32_t most = 1u << bits;
        // Zero means a full palette, and a larger count is cut to it: 4 bits with count 0 gives 16
        // entries.
        const uint32_t count = colours == 0 || colours > most ? most : colours;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = afterInfo + size_t(i) * paletteEntry;
            // A palette cut short by the end of the file keeps the entries that fit. At least one
            // is required, because readRunLengths uses the first as its background.
            if (at + 3 > bytes.size) break;
            layout.palette.push_back({data[at + 2], data[at + 1], data[at]});
        }
        if (layout.palette.empty()) return layout;
    }
    layout.ok = true;
    return layout;
}

// Pixels of one uncompressed row into R, G, B(, A).
void readRow(const BmpLayout& layout, const uint8_t* row, uint8_t* out) {
    const int channels = layout.channels();
    const int bits = layout.bitsPerPixel;
    for (int x = 0; x < layout.width; ++x, out += channels) {
        if (bits <= 8) {
            const int perByte = 8 / bits;
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1
            // by 0.
            const int shift = 8 - bits * (x % perByte + 1);
            const size_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
            // An index past a short palette becomes black.
            if (index < layout.palette.size()) std::memcpy(out, layout.palette[index].data(), 3);
            else out[0] = out[1] = out[2] = 0;
            continue;
        }
        if (bits == 24) {
            const uint8_t* p = row + size_t(x) * 3;
            out[0] = p[2], out[1] = p[1], out[2] = p[0];
            continue;
        }
        const uint32_t pixel = bits == 16 ? le16(row + size_t(x) * 2) : le32(row + size_t(x) * 4);
        // Tests for an empty mask before calling value; alpha needs no test, as four channels
        // imply a non-zero alpha mask.
        out[0] = layout.red.bits ? layout.red.value(pixel) : 0;
        out[1] = layout.green.bits ? layout.green.value(pixel) : 0;
        out[2] = layout.blue.bits ? layout.blue.value(pixel) : 0;
        if (channels == 4) out[3] = layout.alpha.value(pixel);
    }
}

bool readUncompressed(Bytes bytes, const BmpLayout& layout, cv::Mat& pixels) {
    // Rows are padded to a multiple of 4 bytes: three pixels of 24 bits make 72 bits, (72 + 31) /
    // 32 = 3 words, so 12 bytes.
    const uint64_t stride = (uint64_t(layout.width) * uint64_t(layout.bitsPerPixel) + 31) / 32 * 4;
    // The offset is compared first so that the subtraction cannot wrap. Testing before create
    // means the file must hold the rows before memory is requested for them.
    if (layout.dataOffset > bytes.size || stride * uint64_t(layout.height) > bytes.size - layout.dataOffset)
        return false;
    pixels.create(layout.height, layout.width, CV_8UC(layout.channels()));
    for (int y = 0; y < layout.height; ++y) {
        const int stored = layout.topDown ? y : layout.height - 1 - y;
        readRow(layout, bytes.data + layout.dataOffset + stride * uint64_t(stored), pixels.ptr<uint8_t>(y));
    }
    return true;
}

// RLE8 and RLE4 runs; skipped pixels take the first palette colour. Rows are filled as the
// runs reach them, so a file that breaks off early touches no more memory than it described.
// False when the data ends before its end mark.
bool readRunLengths(Bytes bytes, const BmpLayout& layout, cv::Mat& pixels) {
    if (layout.dataOffset >= bytes.size) return false;
    pixels.create(layout.height, layout.width, CV_8UC3);
    const auto& background = layout.palette.front();
    int64_t filled = 0;  // stored rows already given the background
    const cv::Scalar backgroundColour(background[0], background[1], background[2]);
    auto fillTo = [&](int64_t rows) {
        for (; filled < std::min<int64_t>(rows, layout.height); ++filled) {
            const int row = layout.topDown ? static_cast<int>(filled) : layout.height - 1 - static_cast<int>(filled);
            // A row may be millions of pixels wide: filled by OpenCV's vectorised fill, not pixel by pixel.
            pixels.row(row).setTo(backgroundColour);
        }
    };
    const bool four = layout.compression == kRle4;
    const uint8_t* p = bytes.data + layout.dataOffset;
    const uint8_t* end = bytes.data + bytes.size;
    int64_t x = 0, y = 0;  // y counts stored rows, from the first one in the file
    auto put = [&](size_t index) {
        if (x < layout.width && y < layout.height) {
            fillTo(y + 1);
            const int row = layout.topDown ? static_cast<int>(y) : layout.height - 1 - static_cast<int>(y);
            uint8_t* out = pixels.ptr<uint8_t>(row) + x * 3;
            if (index < layout.palette.size()) std::memcpy(out, layout.palette[index].data(), 3);
        }
        ++x;
    };
    while (end - p >= 2) {
        const uint8_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(four ? (i % 2 ? value & 0x0f : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            fillTo(layout.height);
            return true;
        } else if (value == 2) {
            if (end - p < 2) return false;
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            const size_t stored = four ? (value + 1u) / 2u : value;
            const size_t padded = stored + (stored & 1u);
            if (static_cast<size_t>(end - p) < stored) return false;
            for (int i = 0; i < value; ++i) put(four ? (i % 2 ? p[i / 2] & 0x0f : p[i / 2] >> 4) : p[i]);
            p += std::min(padded, static_cast<size_t>(end - p));
        }
        if (y >= layout.height) {
            fillTo(layout.height);
            return true;
        }
    }
    return false;
}

}  // namespace

// Looks only at the headers, masks and palette, so ok does not mean that the pixel data is
// complete.
Header readBmpHeader(Bytes bytes) {
    Header header;
    const BmpLayout layout = readLayout(bytes);
    if (!layout.ok) return header;
    header.ok = true;
    header.width = layout.width;
    header.height = layout.height;
    header.channels = layout.channels();
    return header;
}

Decoded decodeBmp(Bytes bytes, Layout layout, int maxSide) {
    Decoded decoded;
    const BmpLayout bmp = readLayout(bytes);
    if (!bmp.ok) return decoded;
    decoded.width = bmp.width;
    decoded.height = bmp.height;
    // The samples as stored, and for the load their converted copy; an image the load reduces
    // comes in the file layout, converted once it is reduced.
    const bool runs = bmp.compression == kRle8 || bmp.compression == kRle4;
    const bool convert = layout == Layout::bgra && std::max(bmp.width, bmp.height) <= maxSide;
    decoded.fileLayout = layout == Layout::bgra && !convert;
    const uint64_t samples = sampleBytes(bmp.width, bmp.height, runs ? 3 : bmp.channels(), 1);
    if (!withinDecodeBudget(samples + (convert ? sampleBytes(bmp.width, bmp.height, 4, 1) : 0))) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }
    cv::Mat file;
    try {
        if (!(runs ? readRunLengths(bytes, bmp, file) : readUncompressed(bytes, bmp, file))) return decoded;
        if (convert) {
            cv::cvtColor(file, decoded.pixels, file.channels() == 4 ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGRA);
        } else {
            decoded.pixels = file;
        }
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    decoded.channels = decoded.pixels.channels();
    decoded.status = DecodeStatus::ok;
    return decoded;
}

}  // namespace zr::io
