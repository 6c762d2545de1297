#pragma once

// Image files in and out. Decoders are chosen by the file's content, not its name: JPEG, PNG,
// HEIC/HEIF/AVIF, TIFF, WebP, BMP and the first frame of a GIF.
//
// Hostile files. Every decoder reads the stored size first and refuses, with the line
// "Image too large to decode: %d x %d", any decode whose samples would take more than
// kZrMaxDecodeBytes: 1 GiB, that is 256 megapixels of 8-bit RGBA (128 megapixels at 16 bits).
// The load decodes JPEGs larger than its 8192-pixel cap at the smallest DCT scale that keeps
// the longer side at 8192 or more, so only that reduced size counts there. Files over kZrMaxFileBytes
// are not read at all. A corrupt, truncated or lying file fails with a line; a metadata block
// that cannot be parsed never fails a decodable image, which then loads without properties.

#include <cstddef>
#include <string>

#include <opencv2/core/mat.hpp>

#include "engine/io/ZrMetadata.h"

inline constexpr size_t kZrMaxDecodeBytes = size_t(1) << 30;
inline constexpr size_t kZrMaxFileBytes = size_t(1) << 30;

// Decodes the first image of a file into an 8-bit buffer with the file's own channel count
// (1 to 4, in R, G, B(, A) order, rows packed; a two-channel image comes as alpha, then grey)
// and, on success, replaces metadata with its properties and metadata blocks. Logs one line
// and returns false on failure.
bool decodeImageFile(const std::string& path, cv::Mat& image, ZrMetadata& metadata);
// The same, also giving the EXIF orientation that loadOrientedImage applies to these pixels: the
// metadata's, or 1 where the decoder has already turned them (HEIF and AVIF, whose "Orientation"
// property still holds the stored tag).
bool decodeImageFile(const std::string& path, cv::Mat& image, ZrMetadata& metadata, int& orientation);

// The properties and metadata blocks of a file without decoding its pixels ("PixelWidth" and
// "PixelHeight" come from the header). False, with metadata emptied, when the file cannot be
// read or has none.
bool readImageMetadata(const std::string& path, ZrMetadata& metadata);

// The editing size cap of the load, unless the caller raises it.
inline constexpr int kZrLoadMaxSide = 8192;

// The loading steps up to the orientation: empties metadata, decodes, caps the longer side at
// maxSide, converts to 8-bit B, G, R, A and applies the orientation. A reduced photo logs one
// information line with both sizes. False when the file cannot be decoded or decodes to an
// empty buffer.
bool loadOrientedImage(const std::string& path, ZrMetadata& metadata, cv::Mat& bgra,
                       int maxSide = kZrLoadMaxSide);

// Rec. 709 luminance of the buffer's channel means, in 0..1.
float meanLuminance(const cv::Mat& bgra);

// Writes an 8-bit BGRA buffer with the metadata's properties to path as HEIC, PNG or JPEG by the
// path's exact extension. The write is atomic: a failed save leaves no file behind and an
// existing file at path untouched.
bool encodeImageFile(const cv::Mat& bgra, const ZrMetadata& metadata, const std::string& path);
