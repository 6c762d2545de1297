#pragma once

// The load's full-size JPEG decode, a band at a time: the rows decodeJpeg gives with the load's
// B, G, R, A layout at scale 1/1, through the same library settings, so byte for byte the same
// image. Internal to engine/io (ZrJpegCodec.cpp).

#include <cstdint>
#include <memory>

#include "engine/io/ZrCodec.h"
#include "engine/io/ZrRowDecoder.h"

namespace zr::io {

// What decoding a JPEG band by band holds besides the file's bytes: the library's own buffers
// (every DCT coefficient of a multi-scan file); none when the file does not decode that way.
struct JpegRowsPlan {
    bool streams = false;
    int width = 0;
    int height = 0;
    uint64_t decoderBytes = 0;
};

// From the file's start up to its scan (kHeaderBytes hold that). streams is false for what the
// whole decode alone handles exactly: a header libjpeg refuses, CMYK samples (converted
// afterwards), a longer side above maxSide (reduced by DCT scaling), a decode over the budget
// (refused with its reason).
JpegRowsPlan planJpegRows(Bytes head, int maxSide);

// The decoder of a file planJpegRows streams, started (a progressive file's scans are read
// here); nullptr otherwise. It reads the open regular file fd from its start, a block at a time
// and no further than fileSize, and the caller keeps fd open while it lives.
std::unique_ptr<RowDecoder> openJpegRows(int fd, uint64_t fileSize, Bytes head, int maxSide);

}  // namespace zr::io
