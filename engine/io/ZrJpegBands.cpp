#include "engine/io/ZrJpegBands.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ZrProcessors.h"
#include "engine/io/ZrAtomicFile.h"
#include "engine/io/ZrJpegError.h"

namespace zr::io {
namespace {

// A band of about this many bytes of BGRA rows: a few are in flight at once, so at 48 MP the
// bands add well under a byte per pixel, and each is long enough for its thread's start and its
// restart marker to be lost in its work.
constexpr size_t kBandBytes = size_t(2) << 20;
// Below this many pixels one compression ends sooner than several start (a 2 MP image takes
// libjpeg about 4 ms).
constexpr int64_t kPixelsForBands = int64_t(2) << 20;
// Four keep up with the rasteriser and with the decoder (a band takes about 1 ms to compress
// and as long to render); eight were no faster and held twice the bands.
constexpr int kMaxThreads = 4;

// One band compressed as an image of its own, into memory that libjpeg grows with malloc.
struct CompressedBand {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    bool ok = false;
    // The band's rows, handed back for the next band to fill.
    std::vector<uint8_t> pixels;

    CompressedBand() = default;
    CompressedBand(CompressedBand&& other) noexcept
        : bytes(std::exchange(other.bytes, nullptr)), size(other.size), ok(other.ok), pixels(std::move(other.pixels)) {}
    CompressedBand& operator=(CompressedBand&&) = delete;
    CompressedBand(const CompressedBand&) = delete;
    ~CompressedBand() { std::free(bytes); }
};

// Only trivially destructible locals: an error jumps back into this frame.
bool compress(jpeg_compress_struct* info, JpegError* error, const uint8_t* pixels, int width, int rows,
              const ZrEncodeOptions* options, unsigned int restartInterval, CompressedBand* out) {
    if (setjmp(error->jump)) {
        jpeg_destroy_compress(info);
        return false;
    }
    jpeg_create_compress(info);
    jpeg_mem_dest(info, &out->bytes, &out->size);
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(rows);
    info->input_components = 4;
    info->in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(info);
    configureJpegCompression(*info, *options);
    info->restart_interval = restartInterval;
    jpeg_start_compress(info, TRUE);
    const size_t stride = static_cast<size_t>(width) * 4;
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * info->next_scanline);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    jpeg_destroy_compress(info);
    return true;
}

CompressedBand compressBand(std::vector<uint8_t> pixels, int width, int rows, const ZrEncodeOptions* options,
                            unsigned int restartInterval) {
    CompressedBand band;
    jpeg_compress_struct info{};
    JpegError error;
    info.err = jumpOnErrors(error);
    band.ok = compress(&info, &error, pixels.data(), width, rows, options, restartInterval, &band);
    band.pixels = std::move(pixels);
    return band;
}

// Where a compressed band's parts lie: the segments that jpeg_start_compress wrote (SOI, JFIF),
// the rest of the header up to and with the scan's, the frame's height field, and the
// entropy-coded data between the scan header and EOI.
struct BandLayout {
    size_t startSegmentsEnd = 0;
    size_t headerEnd = 0;
    size_t heightField = 0;
    size_t dataEnd = 0;
};

bool layoutOf(const CompressedBand& band, BandLayout& layout) {
    const unsigned char* bytes = band.bytes;
    const size_t size = band.size;
    if (!bytes || size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8 || bytes[size - 2] != 0xff || bytes[size - 1] != 0xd9)
        return false;
    size_t at = 2;
    bool pastStartSegments = false;
    while (at + 4 <= size) {
        if (bytes[at] != 0xff) return false;
        const uint8_t marker = bytes[at + 1];
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > size) return false;
        const bool appSegment = marker >= 0xe0 && marker <= 0xef;
        if (!appSegment && !pastStartSegments) {
            layout.startSegmentsEnd = at;
            pastStartSegments = true;
        }
        if (marker == 0xc0) {
            if (length < 8) return false;
            layout.heightField = at + 5;
        }
        at += 2 + length;
        if (marker == 0xda) {
            layout.headerEnd = at;
            layout.dataEnd = size - 2;
            return layout.heightField != 0 && pastStartSegments;
        }
    }
    return false;
}

}  // namespace

void configureJpegCompression(jpeg_compress_struct& info, const ZrEncodeOptions& options) {
    jpeg_set_quality(&info, options.jpegQuality, TRUE);
    // The accurate integer DCT at every quality: measured at 12 MP it costs no time next to the
    // fast one (21.3 against 21.7 ms at quality 90), which loses 0.06 dB at 1 % more bytes.
    info.dct_method = JDCT_ISLOW;
    const int lumaSampling = options.jpegChroma == ZrChroma::full444 ? 1 : 2;
    info.comp_info[0].h_samp_factor = lumaSampling;
    info.comp_info[0].v_samp_factor = lumaSampling;
    for (int chroma = 1; chroma < 3; ++chroma) {
        info.comp_info[chroma].h_samp_factor = 1;
        info.comp_info[chroma].v_samp_factor = 1;
    }
}

bool jpegWorthBands(ZrSize size) { return int64_t(size.width) * size.height >= kPixelsForBands; }

int jpegCompressionThreads() { return std::min(zr::affinityProcessors(), kMaxThreads); }

bool encodeJpegInBands(ZrRowSource& source, const ZrEncodeOptions& options, int threads, ZrAtomicFile& file,
                       const std::function<bool(ZrAtomicFile&)>& writeSegments) {
    const ZrSize size = source.size();
    if (size.width <= 0 || size.height <= 0 || threads < 1) return false;
    // A band is whole MCU rows, and its MCUs one restart interval, which a 16-bit field holds.
    const int mcuSide = options.jpegChroma == ZrChroma::full444 ? 8 : 16;
    const size_t mcusPerRow = (static_cast<size_t>(size.width) + mcuSide - 1) / mcuSide;
    const size_t rowBytes = static_cast<size_t>(size.width) * 4;
    size_t mcuRows = std::max<size_t>(kBandBytes / (rowBytes * mcuSide), 1);
    mcuRows = std::min(mcuRows, size_t{0xffff} / mcusPerRow);
    if (mcuRows == 0) return false;
    const int bandRows = static_cast<int>(mcuRows) * mcuSide;
    const auto restartInterval = static_cast<unsigned int>(mcuRows * mcusPerRow);

    std::deque<std::future<CompressedBand>> inFlight;
    std::vector<std::vector<uint8_t>> spareBuffers;
    int written = 0;
    // The bands go to the file in order, the first with the header.
    auto writeOldest = [&] {
        CompressedBand band = inFlight.front().get();
        inFlight.pop_front();
        spareBuffers.push_back(std::move(band.pixels));
        BandLayout layout;
        if (!band.ok || !layoutOf(band, layout)) return false;
        if (written == 0) {
            band.bytes[layout.heightField] = static_cast<unsigned char>(size.height >> 8);
            band.bytes[layout.heightField + 1] = static_cast<unsigned char>(size.height & 0xff);
            if (!file.write(band.bytes, layout.startSegmentsEnd) || !writeSegments(file) ||
                !file.write(band.bytes + layout.startSegmentsEnd, layout.headerEnd - layout.startSegmentsEnd))
                return false;
        } else {
            const unsigned char restart[2] = {0xff, static_cast<unsigned char>(0xd0 + (written - 1) % 8)};
            if (!file.write(restart, 2)) return false;
        }
        ++written;
        return file.write(band.bytes + layout.headerEnd, layout.dataEnd - layout.headerEnd);
    };

    // A source that serves any rows puts each band's straight into its buffer. Another is read
    // in its own bands, in order, which need not be the compression's: the rows of its last band
    // that the next compression band takes are copied before it is asked again.
    const uint8_t* served = nullptr;
    int servedFirst = 0;
    int servedCount = 0;
    auto copyRows = [&](uint8_t* destination, int first, int rows) {
        if (source.servesAnyRows()) return source.readRows(first, rows, destination);
        while (rows > 0) {
            if (first >= servedFirst + servedCount) {
                servedFirst = first;
                servedCount = std::min(std::max(source.bandRows(), 1), size.height - first);
                served = source.rows(servedFirst, servedCount);
                if (!served) return false;
            }
            const int count = std::min(rows, servedFirst + servedCount - first);
            std::memcpy(destination, served + rowBytes * static_cast<size_t>(first - servedFirst),
                        rowBytes * static_cast<size_t>(count));
            destination += rowBytes * static_cast<size_t>(count);
            first += count;
            rows -= count;
        }
        return true;
    };

    bool ok = true;
    try {
        for (int first = 0; first < size.height && ok; first += bandRows) {
            const int rows = std::min(bandRows, size.height - first);
            if (static_cast<int>(inFlight.size()) == threads && !writeOldest()) {
                ok = false;
                break;
            }
            std::vector<uint8_t> pixels;
            if (!spareBuffers.empty()) {
                pixels = std::move(spareBuffers.back());
                spareBuffers.pop_back();
            }
            pixels.resize(rowBytes * static_cast<size_t>(rows));
            if (!copyRows(pixels.data(), first, rows)) {
                ok = false;
                break;
            }
            inFlight.push_back(std::async(std::launch::async, compressBand, std::move(pixels), size.width, rows,
                                          &options, restartInterval));
        }
        while (ok && !inFlight.empty()) ok = writeOldest();
    } catch (const std::system_error&) {
        ok = false;
    }
    // Bands still being compressed after a failure finish before their futures go.
    for (std::future<CompressedBand>& band : inFlight)
        if (band.valid()) band.wait();
    if (!ok) return false;
    const unsigned char end[2] = {0xff, 0xd9};
    return file.write(end, 2);
}

}  // namespace zr::io
