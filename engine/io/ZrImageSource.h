#pragma once

// An image file's bytes, read whole, and its format told by content (magic bytes), never by name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/io/ZrCodec.h"

namespace zr::io {

class ImageSource {
public:
    // False when the path is not a readable regular file or is larger than kZrMaxFileBytes.
    bool open(const std::string& path);

    Bytes bytes() const { return {mData.get(), mSize}; }
    Format format() const { return mFormat; }

private:
    std::unique_ptr<uint8_t[]> mData;
    size_t mSize = 0;
    Format mFormat = Format::unknown;
};

Format formatOf(Bytes bytes);

// The stored size and the decoded sample size (channels and bytes per sample as OpenCV would
// deliver them) read from a TIFF, WebP, BMP or GIF header, so that the decode budget can be
// checked before the decoder allocates.
struct OtherHeader {
    bool ok = false;
    int width = 0;
    int height = 0;
    int channels = 4;
    int bytesPerSample = 1;
};
OtherHeader readOtherHeader(Bytes bytes, Format format);

}  // namespace zr::io
