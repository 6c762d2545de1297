#pragma once

#include <cstdint>

// A size in pixels: of a texture, a drawable or an image.
struct ZrSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const ZrSize&, const ZrSize&) = default;
};
