#pragma once

// What the format codecs of engine/io share. Not part of the engine's interface: only the files
// of this directory include it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "engine/io/ZrMetadata.h"

class ZrAtomicFile;

namespace zr::io {

enum class Format { unknown, jpeg, png, heif, tiff, webp, bmp, gif };

// A file's bytes, read once and handed to every decoder and metadata reader.
struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// How decoded samples are laid out.
// file: the file's own channel count; R, G, B(, A) order; two channels come as alpha, then grey,
//       so that the second channel is the grey one.
// bgra: four channels B, G, R, A exactly as the load's channel step would make them from the
//       file layout (grey copied into B, G and R; a grey image's alpha dropped; alpha 255 where
//       the file has none). Decoders produce it directly, skipping a full-image pass.
enum class Layout { file, bgra };

enum class DecodeStatus { ok, noImage, bitsPerComponent, noData, channels, tooLarge };

struct Decoded {
    DecodeStatus status = DecodeStatus::noImage;
    cv::Mat pixels;            // 8-bit, packed rows
    int width = 0;             // the stored size, also for tooLarge
    int height = 0;
    size_t bitsPerComponent = 8;
    int channels = 0;
    bool oriented = false;     // the decoder already applied the file's rotation and mirror
    ZrMetadataBlocks blocks;   // what the decoder itself found (profile; EXIF/XMP for HEIF)
};

// The header alone: size, colour profile, and for HEIF its metadata blocks.
struct Header {
    bool ok = false;
    int width = 0;
    int height = 0;
    ZrMetadataBlocks blocks;
};

// A decode may allocate at most this many bytes for its samples (see ZrImageIO.h).
bool withinDecodeBudget(int width, int height, int channels, int bytesPerSample);

// The longer side a large JPEG is reduced to (at least) by DCT scaling.
inline constexpr int kLoadMaxSide = 8192;

// With the load's layout, decodes at the smallest DCT scale that keeps the longer side at
// maxSide or more.
Decoded decodeJpeg(Bytes bytes, Layout layout, int maxSide = kLoadMaxSide);
Header readJpegHeader(Bytes bytes);
Decoded decodePng(Bytes bytes, Layout layout);
Header readPngHeader(Bytes bytes);
Decoded decodeHeif(Bytes bytes, Layout layout);
Header readHeifHeader(Bytes bytes);
// The first frame on its logical screen, always four channels (R, G, B, A or the bgra layout).
Decoded decodeGif(Bytes bytes, Layout layout);
// TIFF, WebP and BMP through OpenCV.
Decoded decodeOther(Bytes bytes, Format format, Layout layout);

// Encoders write an 8-bit, continuous BGRA buffer with its metadata into file; false when the
// encoder or a write fails.
struct OutputBlocks;
bool encodeJpeg(const cv::Mat& bgra, const OutputBlocks& blocks, ZrAtomicFile& file);
bool encodePng(const cv::Mat& bgra, const OutputBlocks& blocks, ZrAtomicFile& file);
bool encodeHeif(const cv::Mat& bgra, const OutputBlocks& blocks, ZrAtomicFile& file);
// Every alpha byte 255: the encoders then write no alpha channel.
bool isOpaque(const cv::Mat& bgra);

}  // namespace zr::io
