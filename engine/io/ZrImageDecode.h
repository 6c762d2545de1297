#pragma once

// The decode step shared by decodeImageFile and the load: reads the file, picks the decoder by
// content, logs the failure line, and on success fills the metadata.

#include <string>

#include "engine/io/ZrCodec.h"
#include "engine/io/ZrMetadata.h"

namespace zr::io {

// On failure reason (when given) says why, for the user. maxSide: the load's cap, which a JPEG
// decode at a reduced DCT scale keeps to.
bool decodeFile(const std::string& path, Layout layout, Decoded& decoded, ZrMetadata& metadata,
                std::string* reason, int maxSide = kZrLoadMaxSide);

// The EXIF orientation the load applies to decoded pixels: the file's, or 1 where the decoder
// has already turned them (HEIF, by its own transformation boxes; the tag stays in metadata).
int loadOrientation(const Decoded& decoded, const ZrMetadata& metadata);

// Turns pixels by an EXIF orientation (1..8) so that they stand upright; another value is logged
// and leaves them as they are.
void orientPixels(cv::Mat& image, int orientation);

}  // namespace zr::io
