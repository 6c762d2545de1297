// WebP through libwebp: a still image, lossy or lossless, with or without alpha, or the first
// frame of an animation on its canvas. WebPGetFeatures reads the size from the headers before
// anything is allocated. libwebp and its demuxer are opened on the first WebP file; the header's
// inline wrappers (WebPGetFeatures, WebPAnimDecoderNew, ...) are called as the functions they
// wrap, with the header's ABI versions.

#include <cstring>
#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <webp/decode.h>
#include <webp/demux.h>

#include "base/ZrSharedLibrary.h"
#include "engine/io/ZrCodec.h"

namespace zr::io {
namespace {

#define ZR_WEBP_FUNCTIONS(X) \
    X(WebPDecodeBGRAInto) \
    X(WebPDecodeRGBAInto) \
    X(WebPDecodeRGBInto) \
    X(WebPGetFeaturesInternal)
#define ZR_WEBP_DEMUX_FUNCTIONS(X) \
    X(WebPAnimDecoderDelete) \
    X(WebPAnimDecoderGetInfo) \
    X(WebPAnimDecoderGetNext) \
    X(WebPAnimDecoderNewInternal) \
    X(WebPAnimDecoderOptionsInitInternal)

struct WebpLibrary {
    ZR_WEBP_FUNCTIONS(ZR_LIBRARY_POINTER)
    ZR_WEBP_DEMUX_FUNCTIONS(ZR_LIBRARY_POINTER)
    std::string failure;  // empty once both are loaded

    WebpLibrary() {
        const LibrarySymbol symbols[] = {ZR_WEBP_FUNCTIONS(ZR_LIBRARY_SYMBOL)};
        const LibrarySymbol demuxSymbols[] = {ZR_WEBP_DEMUX_FUNCTIONS(ZR_LIBRARY_SYMBOL)};
        if (openSharedLibrary(TESSEL_LIBWEBP_SONAME, symbols, failure))
            openSharedLibrary(TESSEL_LIBWEBPDEMUX_SONAME, demuxSymbols, failure);
    }
};

// Opened once, by the first WebP file; the header and the decoder check that it was.
const WebpLibrary& libwebp() {
    static const WebpLibrary library;
    return library;
}

bool readFeatures(Bytes bytes, WebPBitstreamFeatures& features) {
    return libwebp().WebPGetFeaturesInternal(bytes.data, bytes.size, &features, WEBP_DECODER_ABI_VERSION) ==
               VP8_STATUS_OK &&
           features.width > 0 && features.height > 0;
}

struct AnimationDelete {
    void operator()(WebPAnimDecoder* decoder) const { libwebp().WebPAnimDecoderDelete(decoder); }
};

// The first frame, composited on the canvas as a viewer shows it, non-premultiplied.
bool decodeFirstFrame(Bytes bytes, Layout layout, cv::Mat& pixels) {
    WebPAnimDecoderOptions options;
    if (!libwebp().WebPAnimDecoderOptionsInitInternal(&options, WEBP_DEMUX_ABI_VERSION)) return false;
    options.color_mode = layout == Layout::bgra ? MODE_BGRA : MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{bytes.data, bytes.size};
    std::unique_ptr<WebPAnimDecoder, AnimationDelete> decoder(
        libwebp().WebPAnimDecoderNewInternal(&data, &options, WEBP_DEMUX_ABI_VERSION));
    WebPAnimInfo info;
    if (!decoder || !libwebp().WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        static_cast<int>(info.canvas_width) != pixels.cols || static_cast<int>(info.canvas_height) != pixels.rows)
        return false;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!libwebp().WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame) return false;
    const cv::Mat canvas(pixels.rows, pixels.cols, CV_8UC4, frame);
    if (pixels.channels() == 4) {
        canvas.copyTo(pixels);
    } else {
        // An opaque animation in the file layout: R, G, B of each R, G, B, A.
        const int drop[] = {0, 0, 1, 1, 2, 2};
        cv::mixChannels(&canvas, 1, &pixels, 1, drop, 3);
    }
    return true;
}

}  // namespace

Header readWebpHeader(Bytes bytes) {
    Header header;
    if (!libwebp().failure.empty()) {
        header.unavailable = libwebp().failure;
        return header;
    }
    WebPBitstreamFeatures features;
    if (!readFeatures(bytes, features)) return header;
    header.ok = true;
    header.width = features.width;
    header.height = features.height;
    header.channels = features.has_alpha ? 4 : 3;
    return header;
}

Decoded decodeWebp(Bytes bytes, Layout layout, int) {
    Decoded decoded;
    if (!libwebp().failure.empty()) {
        decoded.unavailable = libwebp().failure;
        return decoded;
    }
    WebPBitstreamFeatures features;
    if (!readFeatures(bytes, features)) return decoded;
    decoded.width = features.width;
    decoded.height = features.height;
    const int channels = layout == Layout::bgra || features.has_alpha ? 4 : 3;
    // An animation's decoder keeps two canvases of 4 bytes a pixel beside the image it delivers.
    const int bytesPerPixel = features.has_animation ? channels + 8 : channels;
    if (!withinDecodeBudget(decoded.width, decoded.height, bytesPerPixel, 1)) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }
    cv::Mat pixels;
    try {
        pixels.create(decoded.height, decoded.width, CV_8UC(channels));
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    if (features.has_animation) {
        if (!decodeFirstFrame(bytes, layout, pixels)) return decoded;
        decoded.pixels = pixels;
        decoded.channels = channels;
        decoded.status = DecodeStatus::ok;
        return decoded;
    }
    const size_t size = pixels.total() * pixels.elemSize();
    const int stride = static_cast<int>(pixels.step[0]);
    uint8_t* out = nullptr;
    if (layout == Layout::bgra)
        out = libwebp().WebPDecodeBGRAInto(bytes.data, bytes.size, pixels.data, size, stride);
    else if (channels == 4)
        out = libwebp().WebPDecodeRGBAInto(bytes.data, bytes.size, pixels.data, size, stride);
    else
        out = libwebp().WebPDecodeRGBInto(bytes.data, bytes.size, pixels.data, size, stride);
    if (!out) return decoded;
    decoded.pixels = pixels;
    decoded.channels = channels;
    decoded.status = DecodeStatus::ok;
    return decoded;
}

}  // namespace zr::io
