#pragma once

#include <cstdint>
#include <memory>

// An image handed to the application: 8-bit B, G, R, A bytes in memory (32-bit ARGB words on a
// little-endian machine), non-premultiplied, rows of width x channels bytes, owning its bytes.
// The UI wraps it as QImage::Format_ARGB32 without copying.
struct ZrImage {
    int width = 0;
    int height = 0;
    int channels = 4;
    std::shared_ptr<uint8_t[]> bytes;

    int bytesPerRow() const { return width * channels; }
};
