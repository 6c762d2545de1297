#pragma once

// An image file's bytes, read whole, and its format told by content (magic bytes), never by name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/io/ZrCodec.h"

namespace zr::io {

// Where a format keeps its header and metadata ahead of the pixels, this much of a file
// describes it (EXIF and XMP segments are at most 64 KiB each); a header that runs on past it
// is read whole.
inline constexpr size_t kHeaderBytes = size_t(256) << 10;

class ImageSource {
public:
    // False, with the reason, when the path is not a readable regular file, is empty or larger
    // than kZrMaxFileBytes. Nothing but a regular file is ever opened for reading, so a FIFO or
    // a device cannot block it. The format may still be unknown (codec() is then nullptr).
    // At most limit bytes are read; whole() tells whether that was all of the file.
    bool open(const std::string& path, std::string& reason, size_t limit = SIZE_MAX);

    Bytes bytes() const { return {mData.get(), mSize}; }
    bool whole() const { return mWhole; }
    const Codec* codec() const { return mCodec; }

private:
    std::unique_ptr<uint8_t[]> mData;
    size_t mSize = 0;
    bool mWhole = false;
    const Codec* mCodec = nullptr;
};

}  // namespace zr::io
