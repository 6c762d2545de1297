// TIFF through libtiff, reading the first directory only. The header and the decoder are the
// same libtiff calls on the same directory, so the size the decode budget is checked against is
// the size libtiff then decodes (a tag given twice, or a bits-per-sample array, cannot make them
// differ). Grey and RGB files of 8 or 16 bits (strips or tiles, interleaved or in planes) are
// read as stored; every other kind libtiff can convert (palette, bilevel, YCbCr, CMYK, LogLuv)
// through its RGBA interface. libtiff's messages go nowhere: a failure is the decoder's result.
// libtiff (and the compression libraries it links) is opened on the first TIFF file.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <tiffio.h>

#include "base/ZrSharedLibrary.h"
#include "engine/io/ZrCodec.h"

namespace zr::io {
namespace {

#define ZR_TIFF_FUNCTIONS(X) \
    X(TIFFClientOpenExt) \
    X(TIFFClose) \
    X(TIFFGetField) \
    X(TIFFGetFieldDefaulted) \
    X(TIFFIsTiled) \
    X(TIFFOpenOptionsAlloc) \
    X(TIFFOpenOptionsFree) \
    X(TIFFOpenOptionsSetErrorHandlerExtR) \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFRGBAImageBegin) \
    X(TIFFRGBAImageEnd) \
    X(TIFFRGBAImageGet) \
    X(TIFFRGBAImageOK) \
    X(TIFFReadScanline) \
    X(TIFFReadTile) \
    X(TIFFScanlineSize) \
    X(TIFFSetErrorHandler) \
    X(TIFFSetWarningHandler) \
    X(TIFFStripSize) \
    X(TIFFTileSize)

struct TiffLibrary {
    ZR_TIFF_FUNCTIONS(ZR_LIBRARY_POINTER)
    std::string failure;  // empty once loaded

    TiffLibrary() {
        const LibrarySymbol symbols[] = {ZR_TIFF_FUNCTIONS(ZR_LIBRARY_SYMBOL)};
        if (!openSharedLibrary(TESSEL_LIBTIFF_SONAME, symbols, failure)) return;
        // Each handle has quiet handlers of its own; these catch what libtiff reports without one.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    }
};

// Opened once, by the first TIFF file; every read below checks that it was.
const TiffLibrary& libtiff() {
    static const TiffLibrary library;
    return library;
}

bool libtiffLoaded() { return libtiff().failure.empty(); }

struct MemoryFile {
    Bytes bytes;
    uint64_t position = 0;
};

tmsize_t readFromMemory(thandle_t handle, void* out, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->bytes.size) return 0;
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), file->bytes.size - file->position);
    std::memcpy(out, file->bytes.data + file->position, count);
    file->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekInMemory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size : 0;
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    file->position = base + offset;
    return file->position;
}

int closeNothing(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size; }

int mapMemory(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<uint8_t*>(file->bytes.data);
    *size = file->bytes.size;
    return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

int dropMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

constexpr uint64_t kMaxTileBytes = uint64_t(256) << 20;

struct TiffClose {
    void operator()(TIFF* tiff) const { libtiff().TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

class TiffRead {
public:
    explicit TiffRead(Bytes bytes) : mFile{bytes} {
        if (!libtiffLoaded()) return;
        TIFFOpenOptions* options = libtiff().TIFFOpenOptionsAlloc();
        if (!options) return;
        libtiff().TIFFOpenOptionsSetErrorHandlerExtR(options, dropMessage, nullptr);
        libtiff().TIFFOpenOptionsSetWarningHandlerExtR(options, dropMessage, nullptr);
        // No single allocation of libtiff's (strip tables, compressed strips) beyond the budget.
        libtiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kZrMaxDecodeBytes));
        tiff.reset(libtiff().TIFFClientOpenExt("image", "r", &mFile, readFromMemory, writeNothing, seekInMemory,
                                     closeNothing, sizeOfMemory, mapMemory, unmapNothing, options));
        libtiff().TIFFOpenOptionsFree(options);
    }

    TiffHandle tiff;

private:
    MemoryFile mFile;
};

// The first directory as the decoder will read it.
struct TiffLayout {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    bool associatedAlpha = false;
    bool separatePlanes = false;
    // Grey (and alpha) or RGB (and alpha) samples of 8 or 16 bits, read as stored.
    bool asStored = false;
    // One grey sample of 1, 2 or 4 bits in strips (a scanned page): widened to 8 bits as
    // stored, so that it takes a byte per pixel, not the four of libtiff's RGBA raster.
    bool packedGrey = false;

    int channels() const { return asStored ? samples : packedGrey ? 1 : 4; }
    int storedBytesPerSample() const { return bits > 8 ? 2 : 1; }
};

TiffLayout readLayout(TIFF* tiff) {
    TiffLayout layout;
    uint16_t planar = PLANARCONFIG_CONTIG;
    if (!libtiff().TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
        !libtiff().TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) || layout.width == 0 ||
        layout.height == 0 || layout.width > INT32_MAX || layout.height > INT32_MAX)
        return layout;
    libtiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    libtiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    libtiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    libtiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (!libtiff().TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (libtiff().TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraCount > 0 && extraKinds)
        layout.associatedAlpha = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK && (layout.samples == 1 || layout.samples == 2);
    const bool rgb = layout.photometric == PHOTOMETRIC_RGB && (layout.samples == 3 || layout.samples == 4);
    layout.separatePlanes = planar == PLANARCONFIG_SEPARATE;
    layout.asStored = (grey || rgb) && (layout.bits == 8 || layout.bits == 16) &&
                      layout.sampleFormat == SAMPLEFORMAT_UINT;
    const bool oneGrey = (layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE) &&
                         layout.samples == 1;
    layout.packedGrey = oneGrey && (layout.bits == 1 || layout.bits == 2 || layout.bits == 4) &&
                        layout.sampleFormat != SAMPLEFORMAT_INT && !libtiff().TIFFIsTiled(tiff);
    layout.ok = true;
    return layout;
}

bool supportedSamples(const TiffLayout& layout) {
    if (layout.sampleFormat != SAMPLEFORMAT_UINT && layout.sampleFormat != SAMPLEFORMAT_VOID) return false;
    return layout.bits == 1 || layout.bits == 2 || layout.bits == 4 || layout.bits == 8 || layout.bits == 16;
}

uint8_t unpremultiplied(uint8_t value, uint8_t alpha) {
    if (alpha == 0) return 0;
    return static_cast<uint8_t>(std::min(255, (value * 255 + alpha / 2) / alpha));
}

// count pixels of perPixel stored samples each into out, channel first onwards, at 8 bits:
// v / 257 to the nearest integer at 16 bits, so that 65535 becomes 255.
void putSamples(const TiffLayout& layout, const uint8_t* in, size_t count, int perPixel, int first,
                uint8_t* out) {
    const int channels = layout.samples;
    const auto* wide = reinterpret_cast<const uint16_t*>(in);
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < perPixel; ++k) {
            const size_t at = i * size_t(perPixel) + size_t(k);
            out[i * size_t(channels) + size_t(first + k)] =
                layout.bits == 16 ? static_cast<uint8_t>((wide[at] + 128u) / 257u) : in[at];
        }
}

// The stored samples of every strip or tile, in every plane, interleaved at 8 bits.
bool readSamples(TIFF* tiff, const TiffLayout& layout, cv::Mat& pixels) {
    const int channels = layout.samples;
    const int planes = layout.separatePlanes ? channels : 1;
    const int perPixel = layout.separatePlanes ? 1 : channels;
    const size_t bytes = size_t(layout.storedBytesPerSample());
    pixels.create(static_cast<int>(layout.height), static_cast<int>(layout.width), CV_8UC(channels));
    if (!libtiff().TIFFIsTiled(tiff)) {
        const tmsize_t rowBytes = libtiff().TIFFScanlineSize(tiff);
        if (rowBytes <= 0 || static_cast<size_t>(rowBytes) != size_t(layout.width) * perPixel * bytes) return false;
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < layout.height; ++y) {
                if (libtiff().TIFFReadScanline(tiff, row.data(), y, static_cast<uint16_t>(plane)) < 0) return false;
                putSamples(layout, row.data(), layout.width, perPixel, plane, pixels.ptr<uint8_t>(static_cast<int>(y)));
            }
        return true;
    }
    uint32_t tileWidth = 0, tileHeight = 0;
    libtiff().TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    libtiff().TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileBytes = libtiff().TIFFTileSize(tiff);
    // A tile far larger than any image needs is a lie, not a reason to allocate.
    if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 ||
        static_cast<uint64_t>(tileBytes) < uint64_t(tileWidth) * tileHeight * perPixel * bytes ||
        static_cast<uint64_t>(tileBytes) > kMaxTileBytes)
        return false;
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t top = 0; top < layout.height; top += tileHeight)
            for (uint32_t left = 0; left < layout.width; left += tileWidth) {
                if (libtiff().TIFFReadTile(tiff, tile.data(), left, top, 0, static_cast<uint16_t>(plane)) < 0) return false;
                const uint32_t rows = std::min(tileHeight, layout.height - top);
                const uint32_t columns = std::min(tileWidth, layout.width - left);
                for (uint32_t y = 0; y < rows; ++y)
                    putSamples(layout, tile.data() + size_t(y) * tileWidth * perPixel * bytes, columns, perPixel, plane,
                               pixels.ptr<uint8_t>(static_cast<int>(top + y)) + size_t(left) * size_t(channels));
            }
    return true;
}

// Samples in the file layout: grey, alpha+grey (alpha first), RGB or RGBA, non-premultiplied.
bool readAsStored(TIFF* tiff, const TiffLayout& layout, cv::Mat& pixels) {
    if (!readSamples(tiff, layout, pixels)) return false;
    const int channels = layout.samples;
    if (channels != 2 && channels != 4) return true;
    const int alphaAt = channels - 1;
    uint8_t* pixel = pixels.ptr<uint8_t>();
    for (size_t i = 0; i < pixels.total(); ++i, pixel += channels) {
        if (layout.associatedAlpha)
            for (int c = 0; c < alphaAt; ++c) pixel[c] = unpremultiplied(pixel[c], pixel[alphaAt]);
        if (channels == 2) std::swap(pixel[0], pixel[1]);
    }
    return true;
}

// Packed grey samples widened to 8 bits (0 and 1 become 0 and 255 at one bit), white where the
// file says 0 is white.
bool readPackedGrey(TIFF* tiff, const TiffLayout& layout, cv::Mat& pixels) {
    const tmsize_t rowBytes = libtiff().TIFFScanlineSize(tiff);
    if (rowBytes <= 0 || static_cast<uint64_t>(rowBytes) != (uint64_t(layout.width) * layout.bits + 7) / 8) return false;
    pixels.create(static_cast<int>(layout.height), static_cast<int>(layout.width), CV_8UC1);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    const int bits = layout.bits;
    const unsigned mask = (1u << bits) - 1;
    const bool inverted = layout.photometric == PHOTOMETRIC_MINISWHITE;
    uint8_t levels[16];
    for (unsigned v = 0; v <= mask; ++v) {
        const unsigned level = v * 255 / mask;
        levels[v] = static_cast<uint8_t>(inverted ? 255 - level : level);
    }
    for (uint32_t y = 0; y < layout.height; ++y) {
        if (libtiff().TIFFReadScanline(tiff, row.data(), y, 0) < 0) return false;
        uint8_t* out = pixels.ptr<uint8_t>(static_cast<int>(y));
        for (uint32_t x = 0; x < layout.width; ++x) {
            const size_t bit = size_t(x) * size_t(bits);
            const unsigned value = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
            out[x] = levels[value];
        }
    }
    return true;
}

// Any kind libtiff converts, as R, G, B, A, or B, G, R, A for the load. libtiff's raster is
// one 32-bit word per pixel holding R, G, B, A from the lowest byte up, premultiplied: the
// pixels themselves serve as the raster and are converted in place, so that the decode holds
// one image, not two.
bool readThroughRgba(TIFF* tiff, const TiffLayout& layout, Layout wanted, cv::Mat& pixels) {
    char message[1024] = {};
    if (!libtiff().TIFFRGBAImageOK(tiff, message)) return false;
    TIFFRGBAImage image{};
    // Stopping at the first strip or tile that fails to decode: a broken file is not an image.
    if (!libtiff().TIFFRGBAImageBegin(&image, tiff, 1, message)) return false;
    // The stored row order: the EXIF orientation is the load's to apply, once.
    image.req_orientation = image.orientation;
    bool read = false;
    try {
        pixels.create(static_cast<int>(layout.height), static_cast<int>(layout.width), CV_8UC4);
        // Zeroed: a strip libtiff skips would otherwise show whatever the heap held there.
        pixels.setTo(cv::Scalar::all(0));
        read = libtiff().TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(pixels.data), layout.width, layout.height) != 0;
    } catch (const std::exception&) {
        libtiff().TIFFRGBAImageEnd(&image);
        throw;
    }
    const bool alpha = image.alpha != 0;
    libtiff().TIFFRGBAImageEnd(&image);
    if (!read) return false;
    const size_t count = pixels.total();
    uint8_t* pixel = pixels.ptr<uint8_t>();
    for (size_t i = 0; i < count; ++i, pixel += 4) {
        const uint32_t packed = static_cast<uint32_t>(pixel[0]) | uint32_t(pixel[1]) << 8 |
                                uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
        const uint8_t a = static_cast<uint8_t>(TIFFGetA(packed));
        uint8_t r = static_cast<uint8_t>(TIFFGetR(packed));
        const uint8_t g = static_cast<uint8_t>(TIFFGetG(packed));
        uint8_t b = static_cast<uint8_t>(TIFFGetB(packed));
        if (wanted == Layout::bgra) std::swap(r, b);
        pixel[0] = alpha ? unpremultiplied(r, a) : r;
        pixel[1] = alpha ? unpremultiplied(g, a) : g;
        pixel[2] = alpha ? unpremultiplied(b, a) : b;
        pixel[3] = alpha ? a : 255;
    }
    return true;
}

void toBgra(const cv::Mat& file, cv::Mat& bgra) {
    bgra.create(file.rows, file.cols, CV_8UC4);
    const int channels = file.channels();
    const size_t pixels = file.total();
    const uint8_t* in = file.ptr<uint8_t>();
    uint8_t* out = bgra.ptr<uint8_t>();
    for (size_t i = 0; i < pixels; ++i, in += channels, out += 4) {
        switch (channels) {
        case 1: out[0] = out[1] = out[2] = in[0], out[3] = 255; break;
        case 2: out[0] = out[1] = out[2] = in[1], out[3] = in[0]; break;
        case 3: out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255; break;
        default: out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3]; break;
        }
    }
}

}  // namespace

Header readTiffHeader(Bytes bytes) {
    Header header;
    if (!libtiffLoaded()) {
        header.unavailable = libtiff().failure;
        return header;
    }
    TiffRead read(bytes);
    if (!read.tiff) return header;
    const TiffLayout layout = readLayout(read.tiff.get());
    if (!layout.ok) return header;
    header.ok = true;
    header.width = static_cast<int>(layout.width);
    header.height = static_cast<int>(layout.height);
    header.channels = layout.channels();
    return header;
}

Decoded decodeTiff(Bytes bytes, Layout layout, int maxSide) {
    Decoded decoded;
    if (!libtiffLoaded()) {
        decoded.unavailable = libtiff().failure;
        return decoded;
    }
    TiffRead read(bytes);
    if (!read.tiff) return decoded;
    TIFF* tiff = read.tiff.get();
    const TiffLayout stored = readLayout(tiff);
    if (!stored.ok) return decoded;
    decoded.width = static_cast<int>(stored.width);
    decoded.height = static_cast<int>(stored.height);
    if (!supportedSamples(stored)) {
        decoded.status = DecodeStatus::bitsPerComponent;
        decoded.bitsPerComponent = stored.bits;
        return decoded;
    }
    const bool readAsFile = stored.asStored || stored.packedGrey;
    // An image the load reduces comes in the file layout: it is converted to four channels
    // after the reduction, not before (16000 x 16000 grey: 256 MB instead of 1 GB).
    const bool convert = layout == Layout::bgra && readAsFile &&
                         std::max(decoded.width, decoded.height) <= maxSide;
    decoded.fileLayout = layout == Layout::bgra && readAsFile && !convert;
    // Everything the decode holds at once: the samples, the converted copy, and libtiff's
    // buffer of one strip or tile (with the reader's own copy of it).
    const tmsize_t strip = libtiff().TIFFIsTiled(tiff) ? libtiff().TIFFTileSize(tiff) : libtiff().TIFFStripSize(tiff);
    const uint64_t scratch = strip > 0 ? 2 * static_cast<uint64_t>(strip) : 0;
    const uint64_t samples = sampleBytes(decoded.width, decoded.height, stored.channels(), 1);
    const uint64_t converted = convert ? sampleBytes(decoded.width, decoded.height, 4, 1) : 0;
    if (!withinDecodeBudget(samples + converted + scratch)) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }
    cv::Mat file;
    try {
        bool read = false;
        if (stored.asStored)
            read = readAsStored(tiff, stored, file);
        else if (stored.packedGrey)
            read = readPackedGrey(tiff, stored, file);
        else
            read = readThroughRgba(tiff, stored, layout, file);
        if (!read) return decoded;
        if (convert) {
            cv::Mat bgra;
            toBgra(file, bgra);
            decoded.pixels = bgra;
        } else {
            decoded.pixels = file;
        }
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    decoded.channels = decoded.pixels.channels();
    decoded.bitsPerComponent = stored.bits > 8 ? 16 : 8;
    decoded.status = DecodeStatus::ok;
    return decoded;
}

}  // namespace zr::io
