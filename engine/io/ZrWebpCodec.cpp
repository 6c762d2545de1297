// WebP through libwebp: a still image, lossy or lossless, with or without alpha. WebPGetFeatures
// reads the size from the headers before anything is allocated. Animations are not decoded.

#include <webp/decode.h>

#include "engine/io/ZrCodec.h"

namespace zr::io {
namespace {

bool readFeatures(Bytes bytes, WebPBitstreamFeatures& features) {
    return WebPGetFeatures(bytes.data, bytes.size, &features) == VP8_STATUS_OK &&
           features.width > 0 && features.height > 0;
}

}  // namespace

Header readWebpHeader(Bytes bytes) {
    Header header;
    WebPBitstreamFeatures features;
    if (!readFeatures(bytes, features)) return header;
    header.ok = true;
    header.width = features.width;
    header.height = features.height;
    header.channels = features.has_alpha ? 4 : 3;
    return header;
}

Decoded decodeWebp(Bytes bytes, Layout layout) {
    Decoded decoded;
    WebPBitstreamFeatures features;
    if (!readFeatures(bytes, features)) return decoded;
    decoded.width = features.width;
    decoded.height = features.height;
    const int channels = layout == Layout::bgra || features.has_alpha ? 4 : 3;
    if (!withinDecodeBudget(decoded.width, decoded.height, channels, 1)) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }
    if (features.has_animation) return decoded;
    cv::Mat pixels;
    try {
        pixels.create(decoded.height, decoded.width, CV_8UC(channels));
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    const size_t size = pixels.total() * pixels.elemSize();
    const int stride = static_cast<int>(pixels.step[0]);
    uint8_t* out = nullptr;
    if (layout == Layout::bgra)
        out = WebPDecodeBGRAInto(bytes.data, bytes.size, pixels.data, size, stride);
    else if (channels == 4)
        out = WebPDecodeRGBAInto(bytes.data, bytes.size, pixels.data, size, stride);
    else
        out = WebPDecodeRGBInto(bytes.data, bytes.size, pixels.data, size, stride);
    if (!out) return decoded;
    decoded.pixels = pixels;
    decoded.channels = channels;
    decoded.status = DecodeStatus::ok;
    return decoded;
}

}  // namespace zr::io
