#pragma once

// A decoder that gives an image's rows top to bottom, a band at a time, into memory of the
// caller's, so that no whole decoded copy of the image has to exist. Internal to engine/io.

#include <cstdint>

#include "base/ZrSize.h"

namespace zr::io {

class RowDecoder {
public:
    virtual ~RowDecoder() = default;
    // The image's size; its rows come as B, G, R, A, width x 4 bytes each.
    virtual ZrSize size() const = 0;
    // The next count rows (inside the image) into destination, packed. False when the file's
    // data breaks off or is corrupt before the last of them, or, for the image's last rows, after
    // them in a way the whole decode refuses too; every later call then fails as well.
    virtual bool decodeRows(int count, uint8_t* destination) = 0;
};

}  // namespace zr::io
