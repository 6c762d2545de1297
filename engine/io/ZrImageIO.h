#pragma once

// Image files in and out. Decoders are chosen by the file's content, not its name.

#include <string>

#include <opencv2/core/mat.hpp>

#include "engine/io/ZrMetadata.h"

// Decodes the first image of a file into an 8-bit buffer with the file's own channel count
// (1 to 4, in R, G, B(, A) order, rows packed) and, on success, stores its properties into
// metadata. Logs one line and returns false on failure.
bool decodeImageFile(const std::string& path, cv::Mat& image, ZrMetadata& metadata);

// The loading steps up to the orientation: empties metadata, decodes, caps the longer side at
// 8192, converts to 8-bit B, G, R, A and applies the orientation. False when the file cannot be
// decoded or decodes to an empty buffer.
bool loadOrientedImage(const std::string& path, ZrMetadata& metadata, cv::Mat& bgra);

// Rec. 709 luminance of the buffer's channel means, in 0..1.
float meanLuminance(const cv::Mat& bgra);

// Writes an 8-bit BGRA buffer with the metadata's properties to path as HEIC, PNG or JPEG by the
// path's exact extension. The write is atomic: a failed save leaves no file behind.
bool encodeImageFile(const cv::Mat& bgra, const ZrMetadata& metadata, const std::string& path);
