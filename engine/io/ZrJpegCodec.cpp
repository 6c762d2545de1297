// JPEG through libjpeg(-turbo): the markers (colour profile, Adobe transform, scan layout) first,
// then the scanlines, counted, so that an image is only accepted when every row was decoded.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <turbojpeg.h>
#include <unistd.h>

#include "engine/io/ZrAtomicFile.h"
#include "engine/io/ZrCodec.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrJpegBands.h"
#include "engine/io/ZrJpegError.h"
#include "engine/io/ZrJpegRows.h"
#include "engine/io/ZrPropertyBlocks.h"

namespace zr::io {
namespace {

struct JpegLayout {
    int width = 0;
    int height = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool adobe = false;
    // Multi-scan files (progressive ones above all) keep every DCT coefficient of the whole
    // image in memory while decoding, whatever the output scale.
    bool multiScan = false;
    uint64_t coefficientBytes = 0;
    // The sample precision of a file this build of libjpeg refuses (12 bits), else 8.
    int precision = 8;
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
};

// Only trivially destructible locals live here: a decode error jumps back into this frame.
bool readMarkers(jpeg_decompress_struct* info, JpegError* error, Bytes bytes, JpegLayout* layout) {
    if (setjmp(error->jump)) {
        if (error->manager.msg_code == JERR_BAD_PRECISION) layout->precision = error->manager.msg_parm.i[0];
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, bytes.data, static_cast<unsigned long>(bytes.size));
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xffff);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    layout->width = static_cast<int>(info->image_width);
    layout->height = static_cast<int>(info->image_height);
    layout->colorSpace = info->jpeg_color_space;
    layout->adobe = info->saw_Adobe_marker;
    layout->multiScan = jpeg_has_multiple_scans(info);
    for (int i = 0; i < info->num_components; ++i) {
        const jpeg_component_info& component = info->comp_info[i];
        layout->coefficientBytes += uint64_t(component.width_in_blocks) *
                                    component.height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
    }
    jpeg_read_icc_profile(info, &layout->icc, &layout->iccSize);
    return true;
}

bool readLayout(Bytes bytes, JpegLayout& layout, std::vector<uint8_t>* icc) {
    jpeg_decompress_struct info{};
    JpegError error;
    info.err = jumpOnErrors(error);
    bool read = readMarkers(&info, &error, bytes, &layout);
    if (layout.icc) {
        if (read && icc) icc->assign(layout.icc, layout.icc + layout.iccSize);
        std::free(layout.icc);
        layout.icc = nullptr;
    }
    jpeg_destroy_decompress(&info);
    return read && layout.width > 0 && layout.height > 0;
}

// The smallest DCT scale that keeps the longer side at maxSide or more: the load's cap
// then resizes from there instead of from the full image.
tjscalingfactor scaleFor(int width, int height, int maxSide) {
    tjscalingfactor chosen{1, 1};
    const int longer = std::max(width, height);
    if (longer <= maxSide) return chosen;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        if (factor.num > factor.denom) continue;
        if (TJSCALED(longer, factor) < maxSide) continue;
        if (factor.num * chosen.denom < chosen.num * factor.denom) chosen = factor;
    }
    return chosen;
}

// libjpeg reports missing data as a warning and fills the rest of the image with grey: the file
// ran out ("Premature end of JPEG file") or a scan stopped at a marker before its last block
// ("premature end of data segment"). Both are truncated images, not decoded ones; other warnings
// (stray bytes between segments) leave a whole image.
struct DecodeError {
    JpegError error;
    bool truncated = false;
};

void noteWarning(j_common_ptr info, int level) {
    if (level >= 0) return;
    auto* decode = reinterpret_cast<DecodeError*>(info->err);
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) decode->truncated = true;
}

// A progressive file may hold any number of scans, each a pass over the whole coefficient
// buffer: a few kilobytes of empty scans would keep the decoder busy for minutes.
constexpr int kMaxScans = 500;

void limitScans(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans)
        longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

struct ScanlineTarget {
    J_COLOR_SPACE colorSpace;
    tjscalingfactor scale;
    uint8_t* pixels;
    int width;
    int height;
    int channels;
};

// jpeg_create_decompress clears every field but the error manager, so the scan limit is set
// after it. Raises a decode error through the error manager.
void beginDecompress(jpeg_decompress_struct* info, jpeg_progress_mgr* progress) {
    jpeg_create_decompress(info);
    progress->progress_monitor = limitScans;
    info->progress = progress;
}

// Fancy upsampling and the accurate DCT, as djpeg decodes by default. Raises a decode error
// through the error manager.
void chooseOutput(jpeg_decompress_struct* info, J_COLOR_SPACE colorSpace, tjscalingfactor scale) {
    info->out_color_space = colorSpace;
    info->scale_num = static_cast<unsigned int>(scale.num);
    info->scale_denom = static_cast<unsigned int>(scale.denom);
    info->dct_method = JDCT_ISLOW;
    info->do_fancy_upsampling = TRUE;
    jpeg_calc_output_dimensions(info);
}

// Decodes into the target's packed rows and counts the rows libjpeg really wrote. An error
// after the last row (a broken marker behind the scan) leaves a whole image; one before it, or
// a mismatch of the output's shape, leaves rows that were never written, which the caller
// refuses. Only trivially destructible locals live here: a decode error jumps back into it.
int readScanlines(jpeg_decompress_struct* info, jpeg_progress_mgr* progress, DecodeError* error, Bytes bytes,
                  const ScanlineTarget* target) {
    volatile int produced = 0;
    if (setjmp(error->error.jump)) return produced;
    beginDecompress(info, progress);
    jpeg_mem_src(info, bytes.data, static_cast<unsigned long>(bytes.size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return 0;
    chooseOutput(info, target->colorSpace, target->scale);
    if (static_cast<int>(info->output_width) != target->width ||
        static_cast<int>(info->output_height) != target->height ||
        info->output_components != target->channels)
        return 0;
    if (!jpeg_start_decompress(info)) return 0;
    const size_t stride = size_t(target->width) * size_t(target->channels);
    constexpr int kRowsPerCall = 16;
    JSAMPROW rows[kRowsPerCall];
    while (static_cast<int>(info->output_scanline) < target->height) {
        const int first = static_cast<int>(info->output_scanline);
        const int count = std::min(kRowsPerCall, target->height - first);
        for (int row = 0; row < count; ++row) rows[row] = target->pixels + stride * size_t(first + row);
        const JDIMENSION read = jpeg_read_scanlines(info, rows, static_cast<JDIMENSION>(count));
        if (read == 0) return produced;
        produced = static_cast<int>(info->output_scanline);
    }
    jpeg_finish_decompress(info);
    return produced;
}

// True when libjpeg wrote every row of the target from the file's own data: not when it stopped
// before the last one, nor when it filled the rest in for a truncated file.
bool decodeScanlines(Bytes bytes, const ScanlineTarget& target) {
    jpeg_decompress_struct info{};
    DecodeError error;
    info.err = jumpOnErrors(error.error);
    error.error.manager.emit_message = noteWarning;
    jpeg_progress_mgr progress{};
    const int produced = readScanlines(&info, &progress, &error, bytes, &target);
    jpeg_destroy_decompress(&info);
    return produced == target.height && !error.truncated;
}

uint8_t multiply(int a, int b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// Writers of the Adobe marker store CMYK inverted (255 = no ink).
void cmykToRgb(const cv::Mat& cmyk, bool inverted, Layout layout, cv::Mat& out) {
    const bool bgra = layout == Layout::bgra;
    out.create(cmyk.rows, cmyk.cols, bgra ? CV_8UC4 : CV_8UC3);
    const size_t pixels = cmyk.total();
    const uint8_t* in = cmyk.ptr<uint8_t>();
    uint8_t* dst = out.ptr<uint8_t>();
    for (size_t i = 0; i < pixels; ++i, in += 4) {
        int c = inverted ? in[0] : 255 - in[0];
        int m = inverted ? in[1] : 255 - in[1];
        int y = inverted ? in[2] : 255 - in[2];
        int k = inverted ? in[3] : 255 - in[3];
        uint8_t r = multiply(c, k), g = multiply(m, k), b = multiply(y, k);
        if (bgra) {
            dst[0] = b, dst[1] = g, dst[2] = r, dst[3] = 255;
            dst += 4;
        } else {
            dst[0] = r, dst[1] = g, dst[2] = b;
            dst += 3;
        }
    }
}

// A block too long for one segment is left out; the image is still written.
bool writeSegment(ZrAtomicFile& file, uint8_t marker, const void* head, size_t headSize,
                  const uint8_t* body, size_t bodySize) {
    const size_t length = 2 + headSize + bodySize;
    if (length > 0xffff) return true;
    const uint8_t prefix[4] = {0xff, marker, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length & 0xff)};
    return file.write(prefix, 4) && file.write(head, headSize) &&
           (bodySize == 0 || file.write(body, bodySize));
}

bool writeMetadataSegments(ZrAtomicFile& file, const OutputBlocks& blocks) {
    static const char kExif[] = "Exif\0";  // with its terminator: "Exif\0\0"
    static const char kXmp[] = "http://ns.adobe.com/xap/1.0/";
    static const char kIptc[] = "Photoshop 3.0";
    bool ok = true;
    if (!blocks.exif.empty() && blocks.exif.size() <= kJpegMaxExif)
        ok = ok && writeSegment(file, 0xe1, kExif, sizeof kExif, blocks.exif.data(), blocks.exif.size());
    if (!blocks.xmp.empty())
        ok = ok && writeSegment(file, 0xe1, kXmp, sizeof kXmp,
                                reinterpret_cast<const uint8_t*>(blocks.xmp.data()), blocks.xmp.size());
    if (!blocks.icc.empty()) {
        // Chunks of "ICC_PROFILE\0", sequence number and count, numbered from 1.
        constexpr size_t kChunk = 65519;
        const size_t chunks = (blocks.icc.size() + kChunk - 1) / kChunk;
        if (chunks <= 255) {
            for (size_t i = 0; i < chunks && ok; ++i) {
                uint8_t head[14];
                std::memcpy(head, "ICC_PROFILE", 12);
                head[12] = static_cast<uint8_t>(i + 1);
                head[13] = static_cast<uint8_t>(chunks);
                size_t offset = i * kChunk;
                size_t size = std::min(kChunk, blocks.icc.size() - offset);
                ok = writeSegment(file, 0xe2, head, sizeof head, blocks.icc.data() + offset, size);
            }
        }
    }
    if (!blocks.iptcIrb.empty())
        ok = ok && writeSegment(file, 0xed, kIptc, sizeof kIptc, blocks.iptcIrb.data(),
                                blocks.iptcIrb.size());
    return ok;
}

}  // namespace

Header readJpegHeader(Bytes bytes) {
    Header header;
    JpegLayout layout;
    if (!readLayout(bytes, layout, &header.blocks.icc)) {
        if (layout.precision != 8) header.unsupportedBits = static_cast<size_t>(layout.precision);
        return header;
    }
    header.ok = true;
    header.width = layout.width;
    header.height = layout.height;
    header.channels = layout.colorSpace == JCS_GRAYSCALE ? 1 : 3;
    return header;
}

Decoded decodeJpeg(Bytes bytes, Layout layout, int maxSide) {
    Decoded decoded;
    JpegLayout jpeg;
    if (!readLayout(bytes, jpeg, &decoded.blocks.icc)) {
        if (jpeg.precision != 8) {
            decoded.status = DecodeStatus::bitsPerComponent;
            decoded.bitsPerComponent = static_cast<size_t>(jpeg.precision);
        }
        return decoded;
    }
    decoded.width = jpeg.width;
    decoded.height = jpeg.height;

    // Only the load, whose cap follows, takes a reduced scale; the file step gives every pixel.
    const tjscalingfactor scale = layout == Layout::bgra ? scaleFor(jpeg.width, jpeg.height, maxSide)
                                                         : tjscalingfactor{1, 1};
    const int width = TJSCALED(jpeg.width, scale);
    const int height = TJSCALED(jpeg.height, scale);
    const bool cmyk = jpeg.colorSpace == JCS_CMYK || jpeg.colorSpace == JCS_YCCK;
    const bool grey = jpeg.colorSpace == JCS_GRAYSCALE;
    // CMYK samples come as they are stored, four per pixel, and are converted below.
    const int channels = cmyk || layout == Layout::bgra ? 4 : grey ? 1 : 3;
    // What the decode allocates: the samples, every DCT coefficient of a multi-scan file, and
    // the converted copy of CMYK samples.
    const uint64_t samples = sampleBytes(width, height, channels, 1);
    const uint64_t converted = cmyk ? sampleBytes(width, height, layout == Layout::bgra ? 4 : 3, 1) : 0;
    if (!withinDecodeBudget(samples + converted + (jpeg.multiScan ? jpeg.coefficientBytes : 0))) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }

    cv::Mat pixels;
    try {
        pixels.create(height, width, CV_8UC(channels));
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    J_COLOR_SPACE colorSpace = JCS_EXT_BGRA;
    if (cmyk)
        colorSpace = JCS_CMYK;
    else if (layout == Layout::file)
        colorSpace = grey ? JCS_GRAYSCALE : JCS_EXT_RGB;
    if (!decodeScanlines(bytes, {colorSpace, scale, pixels.data, width, height, channels})) return decoded;
    if (cmyk) {
        try {
            cv::Mat rgb;
            cmykToRgb(pixels, jpeg.adobe, layout, rgb);
            pixels = rgb;
        } catch (const std::exception&) {
            decoded.status = DecodeStatus::noData;
            return decoded;
        }
    }
    decoded.pixels = pixels;
    decoded.channels = pixels.channels();
    decoded.scaled = scale.num != scale.denom;
    decoded.status = DecodeStatus::ok;
    return decoded;
}

namespace {

// The file read a block at a time, so that only a block of it is held, and no further than the
// size it had when it was opened. At its end the decoder is given what jpeg_mem_src gives it
// there, a warning and an end of image, so that a file decodes as its bytes in memory would.
struct FileSource {
    jpeg_source_mgr manager{};
    int fd = -1;
    uint64_t offset = 0;
    uint64_t size = 0;
    std::vector<JOCTET> block = std::vector<JOCTET>(size_t{1} << 16);
};

void startFileSource(j_decompress_ptr) {}
void endFileSource(j_decompress_ptr) {}

boolean fillFromFile(j_decompress_ptr info) {
    auto* source = reinterpret_cast<FileSource*>(info->src);
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(source->block.size(), source->size - source->offset));
    ssize_t got = 0;
    do {
        got = wanted == 0 ? 0 : ::pread(source->fd, source->block.data(), wanted, static_cast<off_t>(source->offset));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
        WARNMS(info, JWRN_JPEG_EOF);
        source->manager.next_input_byte = kEnd;
        source->manager.bytes_in_buffer = sizeof kEnd;
        return TRUE;
    }
    source->offset += static_cast<uint64_t>(got);
    source->manager.next_input_byte = source->block.data();
    source->manager.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void skipInFile(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& source = *info->src;
    while (count > static_cast<long>(source.bytes_in_buffer)) {
        count -= static_cast<long>(source.bytes_in_buffer);
        fillFromFile(info);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= static_cast<size_t>(count);
}

// The libjpeg state of a band-by-band decode, kept at one address: the library points into it.
struct RowState {
    jpeg_decompress_struct info{};
    DecodeError error;
    jpeg_progress_mgr progress{};
    FileSource file;
};

// Only trivially destructible locals live in these three: a decode error jumps back into them.
bool startRows(RowState* state) {
    if (setjmp(state->error.error.jump)) return false;
    beginDecompress(&state->info, &state->progress);
    state->info.src = &state->file.manager;
    if (jpeg_read_header(&state->info, TRUE) != JPEG_HEADER_OK) return false;
    chooseOutput(&state->info, JCS_EXT_BGRA, tjscalingfactor{1, 1});
    if (state->info.output_components != 4) return false;
    return jpeg_start_decompress(&state->info) != FALSE;
}

// The rows libjpeg wrote, or -1 when it stopped before count.
int readRows(RowState* state, uint8_t* destination, size_t stride, int count) {
    volatile int produced = 0;
    if (setjmp(state->error.error.jump)) return -1;
    constexpr int kRowsPerCall = 16;
    JSAMPROW rows[kRowsPerCall];
    while (produced < count) {
        const int chunk = std::min(kRowsPerCall, count - produced);
        for (int row = 0; row < chunk; ++row) rows[row] = destination + stride * size_t(produced + row);
        const JDIMENSION read = jpeg_read_scanlines(&state->info, rows, static_cast<JDIMENSION>(chunk));
        if (read == 0) return -1;
        produced = produced + static_cast<int>(read);
    }
    return produced;
}

// An error behind the last row leaves the image whole, as in decodeScanlines.
void finishRows(RowState* state) {
    if (setjmp(state->error.error.jump)) return;
    jpeg_finish_decompress(&state->info);
}

class JpegRows final : public RowDecoder {
public:
    JpegRows() : mState(std::make_unique<RowState>()) {
        jpeg_decompress_struct& info = mState->info;
        info.err = jumpOnErrors(mState->error.error);
        mState->error.error.manager.emit_message = noteWarning;
    }
    ~JpegRows() override { jpeg_destroy_decompress(&mState->info); }
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    bool start(int fd, uint64_t fileSize, int width, int height) {
        FileSource& file = mState->file;
        file.fd = fd;
        file.size = fileSize;
        file.manager.init_source = startFileSource;
        file.manager.fill_input_buffer = fillFromFile;
        file.manager.skip_input_data = skipInFile;
        file.manager.resync_to_restart = jpeg_resync_to_restart;
        file.manager.term_source = endFileSource;
        if (!startRows(mState.get()) || mState->error.truncated) return false;
        mSize = {width, height};
        return static_cast<int>(mState->info.output_width) == width &&
               static_cast<int>(mState->info.output_height) == height;
    }

    ZrSize size() const override { return mSize; }

    bool decodeRows(int count, uint8_t* destination) override {
        const int first = static_cast<int>(mState->info.output_scanline);
        if (mFailed || count <= 0 || count > mSize.height - first || !destination) return fail();
        const size_t stride = size_t(mSize.width) * 4;
        if (readRows(mState.get(), destination, stride, count) != count || mState->error.truncated) return fail();
        if (first + count == mSize.height) {
            finishRows(mState.get());
            if (mState->error.truncated) return fail();
        }
        return true;
    }

private:
    bool fail() {
        mFailed = true;
        return false;
    }

    std::unique_ptr<RowState> mState;
    ZrSize mSize;
    bool mFailed = false;
};

}  // namespace

JpegRowsPlan planJpegRows(Bytes bytes, int maxSide) {
    JpegRowsPlan plan;
    JpegLayout jpeg;
    if (!readLayout(bytes, jpeg, nullptr)) return plan;
    plan.width = jpeg.width;
    plan.height = jpeg.height;
    plan.decoderBytes = jpeg.multiScan ? jpeg.coefficientBytes : 0;
    const bool cmyk = jpeg.colorSpace == JCS_CMYK || jpeg.colorSpace == JCS_YCCK;
    const tjscalingfactor scale = scaleFor(jpeg.width, jpeg.height, maxSide);
    // The whole decode's own budget, so that the same files are refused.
    const uint64_t wholeBytes = sampleBytes(jpeg.width, jpeg.height, 4, 1) + plan.decoderBytes;
    plan.streams = !cmyk && scale.num == scale.denom && std::max(jpeg.width, jpeg.height) <= maxSide &&
                   withinDecodeBudget(wholeBytes);
    return plan;
}

std::unique_ptr<RowDecoder> openJpegRows(int fd, uint64_t fileSize, Bytes head, int maxSide) {
    const JpegRowsPlan plan = planJpegRows(head, maxSide);
    if (!plan.streams) return nullptr;
    auto rows = std::make_unique<JpegRows>();
    if (!rows->start(fd, fileSize, plan.width, plan.height)) return nullptr;
    return rows;
}

namespace {

// libjpeg's output into the atomic file through one reused buffer. A failed write is remembered
// by the file itself (every later write and the commit fail), so the encoder just carries on.
struct FileDestination {
    jpeg_destination_mgr manager{};
    ZrAtomicFile* file = nullptr;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(size_t{1} << 16);

    static FileDestination& of(j_compress_ptr info) { return *static_cast<FileDestination*>(info->client_data); }
    void reset() {
        manager.next_output_byte = buffer.data();
        manager.free_in_buffer = buffer.size();
    }
    // What libjpeg has put into the buffer so far goes to the file.
    void flush() {
        file->write(buffer.data(), buffer.size() - manager.free_in_buffer);
        reset();
    }
};

void startDestination(j_compress_ptr info) { FileDestination::of(info).reset(); }
boolean emptyDestination(j_compress_ptr info) {
    FileDestination& destination = FileDestination::of(info);
    destination.file->write(destination.buffer.data(), destination.buffer.size());
    destination.reset();
    return TRUE;
}
void endDestination(j_compress_ptr info) { FileDestination::of(info).flush(); }

// The libjpeg calls alone, so that an error's longjmp passes no C++ object with a destructor.
// rows holds a pointer per row of the source's band.
bool compressRows(jpeg_compress_struct& info, JpegError& error, ZrRowSource& source, const OutputBlocks& blocks,
                  const ZrEncodeOptions& options, FileDestination& destination, JSAMPROW* rows) {
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &destination.manager;
    info.client_data = &destination;
    const ZrSize size = source.size();
    const int band = std::max(source.bandRows(), 1);
    info.image_width = static_cast<JDIMENSION>(size.width);
    info.image_height = static_cast<JDIMENSION>(size.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&info);
    configureJpegCompression(info, options);
    jpeg_start_compress(&info, TRUE);
    // The metadata segments follow SOI and the JFIF segment, which start_compress wrote.
    destination.flush();
    if (!writeMetadataSegments(*destination.file, blocks)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    for (int first = 0; first < size.height; first += band) {
        const int count = std::min(band, size.height - first);
        const uint8_t* pixels = source.rows(first, count);
        if (!pixels) {
            jpeg_destroy_compress(&info);
            return false;
        }
        const size_t stride = static_cast<size_t>(size.width) * 4;
        for (int row = 0; row < count; ++row) rows[row] = const_cast<JSAMPROW>(pixels + stride * static_cast<size_t>(row));
        for (int written = 0; written < count;)
            written += static_cast<int>(jpeg_write_scanlines(&info, rows + written, static_cast<JDIMENSION>(count - written)));
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool encodeJpeg(ZrRowSource& source, const OutputBlocks& blocks, const ZrEncodeOptions& options,
                ZrAtomicFile& file) {
    if (options.jpegThreads > 1 || (options.jpegThreads == 0 && jpegWorthBands(source.size())))
        return encodeJpegInBands(source, options, options.jpegThreads > 1 ? options.jpegThreads : jpegCompressionThreads(),
                                 file, [&blocks](ZrAtomicFile& into) { return writeMetadataSegments(into, blocks); });
    FileDestination destination;
    destination.file = &file;
    destination.manager.init_destination = startDestination;
    destination.manager.empty_output_buffer = emptyDestination;
    destination.manager.term_destination = endDestination;
    std::vector<JSAMPROW> rows(static_cast<size_t>(std::max(source.bandRows(), 1)));
    JpegError error;
    jpeg_compress_struct info{};
    info.err = jumpOnErrors(error);
    return compressRows(info, error, source, blocks, options, destination, rows.data());
}

}  // namespace zr::io
