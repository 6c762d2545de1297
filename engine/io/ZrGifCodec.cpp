// GIF through giflib's record-level reader: the first frame only, composited onto the logical
// screen. The screen is transparent, as is every pixel of the frame's transparent index; the
// rest take the frame's own colour table, or the global one. Rows are read one at a time and
// only as far as the screen shows them, so a frame announced far larger than its screen costs
// one row of memory and no more decoding than the visible part needs. The screen's buffer is
// written only as rows arrive and cleared around the frame at the end, so that a small file
// announcing a large screen and then breaking off touches little of it. giflib is opened on the
// first GIF file.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "base/ZrSharedLibrary.h"
#include "engine/io/ZrCodec.h"

namespace zr::io {
namespace {

#define ZR_GIF_FUNCTIONS(X) \
    X(DGifCloseFile) \
    X(DGifExtensionToGCB) \
    X(DGifGetExtension) \
    X(DGifGetExtensionNext) \
    X(DGifGetImageDesc) \
    X(DGifGetLine) \
    X(DGifGetRecordType) \
    X(DGifOpen)

struct GifLibrary {
    ZR_GIF_FUNCTIONS(ZR_LIBRARY_POINTER)
    std::string failure;  // empty once loaded

    GifLibrary() {
        const LibrarySymbol symbols[] = {ZR_GIF_FUNCTIONS(ZR_LIBRARY_SYMBOL)};
        openSharedLibrary(TESSEL_LIBGIF_SONAME, symbols, failure);
    }
};

// Opened once, by the first GIF file; the header and the decoder check that it was.
const GifLibrary& giflib() {
    static const GifLibrary library;
    return library;
}

struct MemoryReader {
    Bytes bytes;
    size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0) return 0;
    const size_t count = std::min(static_cast<size_t>(length), reader->bytes.size - reader->position);
    std::memcpy(out, reader->bytes.data + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

class GifRead {
public:
    explicit GifRead(Bytes bytes) : mReader{bytes} {
        int error = 0;
        gif = giflib().DGifOpen(&mReader, readFromMemory, &error);
    }
    ~GifRead() {
        int error = 0;
        if (gif) giflib().DGifCloseFile(gif, &error);
    }
    GifRead(const GifRead&) = delete;
    GifRead& operator=(const GifRead&) = delete;

    GifFileType* gif = nullptr;

private:
    MemoryReader mReader;
};

// Skips the records before the first image descriptor, keeping the transparent index of the
// last graphic control block met (the one that governs that image). False when the file ends
// or breaks first.
bool findFirstImage(GifFileType* gif, int& transparentIndex) {
    transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (giflib().DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return giflib().DGifGetImageDesc(gif) != GIF_ERROR;
        if (type != EXTENSION_RECORD_TYPE) return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (giflib().DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control;
            if (giflib().DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparentIndex = control.TransparentColor;
        }
        while (block) {
            if (giflib().DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        }
    }
}

// Every possible index to a pixel in the requested order. Indices past the colour table are
// opaque black; the transparent index is (0, 0, 0, 0), the screen's own background.
using Palette = std::array<std::array<uint8_t, 4>, 256>;

Palette paletteOf(const ColorMapObject& map, int transparentIndex, Layout layout) {
    Palette palette;
    palette.fill({0, 0, 0, 255});
    const int count = std::min(map.ColorCount, 256);
    for (int i = 0; i < count; ++i) {
        const GifColorType& colour = map.Colors[i];
        palette[static_cast<size_t>(i)] = layout == Layout::bgra
            ? std::array<uint8_t, 4>{colour.Blue, colour.Green, colour.Red, 255}
            : std::array<uint8_t, 4>{colour.Red, colour.Green, colour.Blue, 255};
    }
    if (transparentIndex >= 0 && transparentIndex < 256)
        palette[static_cast<size_t>(transparentIndex)] = {0, 0, 0, 0};
    return palette;
}

// Clears the screen around the part the frame has drawn.
void clearOutside(cv::Mat& pixels, cv::Rect drawn) {
    if (drawn.empty()) drawn = cv::Rect();
    const size_t rowBytes = size_t(pixels.cols) * 4;
    for (int y = 0; y < pixels.rows; ++y) {
        uint8_t* row = pixels.ptr<uint8_t>(y);
        if (y < drawn.y || y >= drawn.y + drawn.height) {
            std::memset(row, 0, rowBytes);
            continue;
        }
        const size_t left = size_t(drawn.x) * 4;
        const size_t right = size_t(drawn.x + drawn.width) * 4;
        std::memset(row, 0, left);
        std::memset(row + right, 0, rowBytes - right);
    }
}

// The frame's rows in the order they are stored: top to bottom, or the four interlace passes.
std::vector<int> storedRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
    return rows;
}

}  // namespace

Header readGifHeader(Bytes bytes) {
    Header header;
    if (!giflib().failure.empty()) {
        header.unavailable = giflib().failure;
        return header;
    }
    GifRead read(bytes);
    if (!read.gif || read.gif->SWidth <= 0 || read.gif->SHeight <= 0) return header;
    header.ok = true;
    header.width = read.gif->SWidth;
    header.height = read.gif->SHeight;
    header.channels = 4;
    return header;
}

Decoded decodeGif(Bytes bytes, Layout layout, int) {
    Decoded decoded;
    if (!giflib().failure.empty()) {
        decoded.unavailable = giflib().failure;
        return decoded;
    }
    GifRead read(bytes);
    GifFileType* gif = read.gif;
    if (!gif) return decoded;
    decoded.width = gif->SWidth;
    decoded.height = gif->SHeight;
    if (decoded.width <= 0 || decoded.height <= 0) return decoded;
    if (!withinDecodeBudget(decoded.width, decoded.height, 4, 1)) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }

    int transparentIndex = NO_TRANSPARENT_COLOR;
    if (!findFirstImage(gif, transparentIndex)) return decoded;
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return decoded;
    const Palette palette = paletteOf(*map, transparentIndex, layout);

    // The part of the frame that lies on the screen; the rest is read past, never drawn.
    const int visibleWidth = std::clamp(decoded.width - frame.Left, 0, frame.Width);
    const int visibleHeight = std::clamp(decoded.height - frame.Top, 0, frame.Height);
    const cv::Rect visible(frame.Left, frame.Top, visibleWidth, visibleHeight);

    cv::Mat pixels;
    std::vector<GifPixelType> row;
    std::vector<int> order;
    try {
        pixels.create(decoded.height, decoded.width, CV_8UC4);
        if (!visible.empty()) {
            row.resize(static_cast<size_t>(frame.Width));
            order = storedRowOrder(frame.Height, frame.Interlace);
        }
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }

    // Rows past the last visible one in stored order are never decoded.
    size_t rowsToRead = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] < visibleHeight) rowsToRead = i + 1;
    for (size_t i = 0; i < rowsToRead; ++i) {
        if (giflib().DGifGetLine(gif, row.data(), frame.Width) == GIF_ERROR) return decoded;
        if (order[i] >= visibleHeight) continue;
        auto* out = pixels.ptr<uint8_t>(frame.Top + order[i]) + size_t(frame.Left) * 4;
        for (int x = 0; x < visibleWidth; ++x, out += 4)
            std::memcpy(out, palette[row[static_cast<size_t>(x)]].data(), 4);
    }
    clearOutside(pixels, visible);

    decoded.pixels = pixels;
    decoded.channels = 4;
    decoded.bitsPerComponent = 8;
    decoded.status = DecodeStatus::ok;
    return decoded;
}

}  // namespace zr::io
