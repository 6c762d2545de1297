// PNG through libpng: every bit depth and colour type expanded to 8-bit samples, gamma left as
// stored. libpng reports errors by longjmp, so each call into it runs in a small frame of its own
// that holds nothing with a destructor.

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "engine/io/ZrAtomicFile.h"
#include "engine/io/ZrCodec.h"
#include "engine/io/ZrPngRows.h"
#include "engine/io/ZrPropertyBlocks.h"

namespace zr::io {
namespace {

void jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void dropWarning(png_structp, png_const_charp) {}

struct MemoryReader {
    Bytes bytes;
    size_t position = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->bytes.size - reader->position < length) png_error(png, "Read Error");
    std::memcpy(out, reader->bytes.data + reader->position, length);
    reader->position += length;
}

// The most an ancillary chunk (text, colour profile, EXIF) may decompress to; libpng as built
// here sets no limit. A colour profile in a JPEG reaches 16 MiB at most; the image data is
// streamed and not bound by this.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(32) << 20;

// Whether every chunk but the image data fits in the file. libpng allocates what a chunk's
// length field claims before it reads the chunk, and only warns when the claim is over its
// limit: a file of 600 bytes claiming a 2 GB text chunk took 1.9 GB before it failed as
// truncated. Image data cut short is left to libpng, which streams it.
bool chunksFitTheFile(Bytes bytes) {
    constexpr size_t kSignature = 8;
    constexpr size_t kChunkHeader = 8;
    constexpr size_t kCrc = 4;
    size_t at = kSignature;
    while (bytes.size - at >= kChunkHeader) {
        const uint8_t* header = bytes.data + at;
        const size_t length = size_t(header[0]) << 24 | size_t(header[1]) << 16 | size_t(header[2]) << 8 | header[3];
        const size_t left = bytes.size - at - kChunkHeader;
        if (length > left) return std::memcmp(header + 4, "IDAT", 4) == 0;
        at += kChunkHeader + length + std::min(kCrc, left - length);
    }
    return true;
}

class PngRead {
public:
    explicit PngRead(Bytes bytes) : mReader{bytes} {
        if (bytes.size < 8 || !chunksFitTheFile(bytes)) return;
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, dropWarning);
        if (png) {
            png_set_chunk_malloc_max(png, kMaxChunkBytes);
            info = png_create_info_struct(png);
        }
    }
    ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    bool valid() const { return png && info; }
    MemoryReader* reader() { return &mReader; }

    png_structp png = nullptr;
    png_infop info = nullptr;

private:
    MemoryReader mReader;
};

bool readInfo(png_structp png, png_infop info, MemoryReader* reader) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, readFromMemory);
    png_read_info(png, info);
    return true;
}

// The transforms that turn the stored samples into the requested 8-bit layout.
bool setTransforms(png_structp png, png_infop info, Layout layout) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    // Rounds each sample to v / 257 exactly, as a 16-bit buffer converted with scale 1/257 would.
    if (bitDepth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (grey && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    const bool alpha = transparency || (colorType & PNG_COLOR_MASK_ALPHA);
    if (layout == Layout::file) {
        // Alpha first, so that the second of two channels is the grey one.
        if (grey && alpha) png_set_swap_alpha(png);
    } else {
        // Grey copied into B, G and R; its alpha, or the tRNS transparency, kept as alpha.
        if (grey) png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

std::vector<uint8_t> colourProfile(png_structp png, png_infop info) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 size = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &size) != PNG_INFO_iCCP || !profile)
        return {};
    return std::vector<uint8_t>(profile, profile + size);
}

// The first eXIf chunk ahead of the image data: libpng keeps it and refuses later copies, and so
// does the metadata that is read from this block.
std::vector<uint8_t> exifBlock(png_structp png, png_infop info) {
    png_uint_32 size = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &size, &exif) != PNG_INFO_eXIf || !exif) return {};
    return std::vector<uint8_t>(exif, exif + size);
}

struct FileWriter {
    ZrAtomicFile* file;
};

void writeToFile(png_structp png, png_bytep data, png_size_t length) {
    auto* writer = static_cast<FileWriter*>(png_get_io_ptr(png));
    if (!writer->file->write(data, length)) png_error(png, "Write Error");
}

void flushNothing(png_structp) {}

struct PngWrite {
    PngWrite() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, dropWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~PngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
    PngWrite(const PngWrite&) = delete;
    PngWrite& operator=(const PngWrite&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// rows holds a pointer per row of the source's band.
bool writeImage(png_structp png, png_infop info, FileWriter* writer, ZrRowSource* source, bool opaque,
                const OutputBlocks* blocks, png_textp xmp, png_bytepp rows) {
    const ZrSize size = source->size();
    const int band = std::max(source->bandRows(), 1);
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, writer, writeToFile, flushNothing);
    // A profile libpng finds inconsistent is left out instead of failing the save.
    png_set_benign_errors(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size.width), static_cast<png_uint_32>(size.height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Run-length matching after libpng's adaptive filters: on photos as small as zlib's default
    // search and five times faster (12 megapixels: 0.9 s against 4.5 s). Lossless either way.
    png_set_compression_strategy(png, Z_RLE);
    if (!blocks->icc.empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, blocks->icc.data(),
                     static_cast<png_uint_32>(blocks->icc.size()));
    if (!blocks->exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(blocks->exif.size()),
                       const_cast<png_bytep>(blocks->exif.data()));
    if (xmp) png_set_text(png, info, xmp, 1);
    png_write_info(png, info);
    png_set_bgr(png);
    // Opaque rows are written as RGB: libpng drops the fourth byte of each pixel.
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int first = 0; first < size.height; first += band) {
        const int count = std::min(band, size.height - first);
        const uint8_t* pixels = source->rows(first, count);
        if (!pixels) return false;
        const size_t stride = static_cast<size_t>(size.width) * 4;
        for (int row = 0; row < count; ++row) rows[row] = const_cast<png_bytep>(pixels + stride * static_cast<size_t>(row));
        png_write_rows(png, rows, static_cast<png_uint_32>(count));
    }
    // Without the info: given it again, libpng writes a second eXIf chunk after the image data.
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

Header readPngHeader(Bytes bytes) {
    Header header;
    PngRead read(bytes);
    if (!read.valid() || !readInfo(read.png, read.info, read.reader())) return header;
    header.ok = true;
    header.width = static_cast<int>(png_get_image_width(read.png, read.info));
    header.height = static_cast<int>(png_get_image_height(read.png, read.info));
    header.blocks.icc = colourProfile(read.png, read.info);
    header.blocks.exif = exifBlock(read.png, read.info);
    const int colorType = png_get_color_type(read.png, read.info);
    const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(read.png, read.info, PNG_INFO_tRNS);
    header.channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
    return header;
}

Decoded decodePng(Bytes bytes, Layout layout, int maxSide) {
    Decoded decoded;
    PngRead read(bytes);
    if (!read.valid() || !readInfo(read.png, read.info, read.reader())) return decoded;
    const png_uint_32 width = png_get_image_width(read.png, read.info);
    const png_uint_32 height = png_get_image_height(read.png, read.info);
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    decoded.blocks.icc = colourProfile(read.png, read.info);
    decoded.blocks.exif = exifBlock(read.png, read.info);
    // An image the load reduces comes in the file layout, converted once it is reduced.
    if (layout == Layout::bgra && std::max(decoded.width, decoded.height) > maxSide) {
        layout = Layout::file;
        decoded.fileLayout = true;
    }
    if (!setTransforms(read.png, read.info, layout)) return decoded;
    const int channels = png_get_channels(read.png, read.info);
    if (channels < 1 || channels > 4) {
        decoded.status = DecodeStatus::channels;
        decoded.channels = channels;
        return decoded;
    }
    if (png_get_rowbytes(read.png, read.info) != size_t(width) * size_t(channels)) {
        decoded.status = DecodeStatus::bitsPerComponent;
        decoded.bitsPerComponent = png_get_bit_depth(read.png, read.info);
        return decoded;
    }
    // The samples and a pointer per row, before either is allocated (libpng's own two rows
    // are small beside them).
    if (!withinDecodeBudget(sampleBytes(decoded.width, decoded.height, channels, 1) +
                            uint64_t(height) * sizeof(png_bytep))) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }
    cv::Mat pixels;
    std::vector<png_bytep> rows;
    try {
        pixels.create(decoded.height, decoded.width, CV_8UC(channels));
        rows.resize(height);
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.ptr<uint8_t>(static_cast<int>(y));
    if (!readRows(read.png, rows.data())) return decoded;
    decoded.pixels = pixels;
    decoded.channels = channels;
    decoded.status = DecodeStatus::ok;
    return decoded;
}

namespace {

bool readSomeRows(png_structp png, png_bytepp rows, png_uint_32 count) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_rows(png, rows, nullptr, count);
    return true;
}

class PngRows final : public RowDecoder {
public:
    explicit PngRows(Bytes bytes) : mRead(bytes) {}

    bool start(int maxSide, ZrMetadataBlocks& blocks) {
        png_structp png = mRead.png;
        png_infop info = mRead.info;
        if (!mRead.valid() || !readInfo(png, info, mRead.reader())) return false;
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        if (width == 0 || height == 0 || std::max(width, height) > static_cast<png_uint_32>(maxSide) ||
            png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
            return false;
        mSize = {static_cast<int>(width), static_cast<int>(height)};
        blocks.icc = colourProfile(png, info);
        blocks.exif = exifBlock(png, info);
        if (!setTransforms(png, info, Layout::bgra)) return false;
        // The whole decode's own checks and budget, so that the same files are refused.
        return png_get_channels(png, info) == 4 && png_get_rowbytes(png, info) == size_t(width) * 4 &&
               withinDecodeBudget(sampleBytes(mSize.width, mSize.height, 4, 1) + uint64_t(height) * sizeof(png_bytep));
    }

    ZrSize size() const override { return mSize; }

    bool decodeRows(int count, uint8_t* destination) override {
        if (mFailed || count <= 0 || count > mSize.height - mNextRow || !destination) return fail();
        mRows.resize(size_t(count));
        for (int row = 0; row < count; ++row) mRows[size_t(row)] = destination + size_t(mSize.width) * 4 * size_t(row);
        if (!readSomeRows(mRead.png, mRows.data(), static_cast<png_uint_32>(count))) return fail();
        mNextRow += count;
        return true;
    }

private:
    bool fail() {
        mFailed = true;
        return false;
    }

    PngRead mRead;
    ZrSize mSize;
    int mNextRow = 0;
    bool mFailed = false;
    std::vector<png_bytep> mRows;
};

}  // namespace

std::unique_ptr<RowDecoder> openPngRows(Bytes bytes, int maxSide, ZrMetadataBlocks& blocks) {
    auto rows = std::make_unique<PngRows>(bytes);
    if (!rows->start(maxSide, blocks)) return nullptr;
    return rows;
}

bool encodePng(ZrRowSource& source, const OutputBlocks& blocks, const ZrEncodeOptions&,
               ZrAtomicFile& file) {
    PngWrite write;
    if (!write.png || !write.info) return false;
    // The colour type comes first in the file: a look at every alpha byte before any row.
    const bool opaque = isOpaque(source);
    std::vector<png_bytep> rows(static_cast<size_t>(std::max(source.bandRows(), 1)));
    char key[] = "XML:com.adobe.xmp";
    char empty[] = "";
    std::string xmpText = blocks.xmp;
    png_text xmp{};
    xmp.compression = PNG_ITXT_COMPRESSION_NONE;
    xmp.key = key;
    xmp.text = xmpText.data();
    xmp.itxt_length = xmpText.size();
    xmp.lang = empty;
    xmp.lang_key = empty;
    FileWriter writer{&file};
    return writeImage(write.png, write.info, &writer, &source, opaque, &blocks, xmpText.empty() ? nullptr : &xmp,
                      rows.data());
}

}  // namespace zr::io
