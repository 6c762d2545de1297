#pragma once

// The load's full-size PNG decode, a band at a time: the rows decodePng gives with the load's
// B, G, R, A layout, through the same libpng transforms, so byte for byte the same image.
// Internal to engine/io (ZrPngCodec.cpp).

#include <memory>

#include "engine/io/ZrCodec.h"
#include "engine/io/ZrRowDecoder.h"

namespace zr::io {

// The decoder of a PNG the load decodes whole in one pass, started, with the blocks decodePng
// finds (profile, EXIF); nullptr for an interlaced file (its passes revisit every row), one
// whose longer side is above maxSide (converted once reduced), one over the decode budget or
// whose header libpng refuses: the whole decode handles those. The bytes stay the caller's and
// must outlive it.
std::unique_ptr<RowDecoder> openPngRows(Bytes bytes, int maxSide, ZrMetadataBlocks& blocks);

}  // namespace zr::io
