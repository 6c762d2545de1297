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

// The file's metadata into metadata as a decode stores it, from the blocks the decoder found
// itself and the stored size. A container whose metadata cannot be parsed keeps only the
// decoder's colour profile and gives no dictionary.
void storeDecodedMetadata(Bytes bytes, const Codec& codec, ZrMetadataBlocks blocks, int width, int height,
                          ZrMetadata& metadata);

// The engine's line and the user's reason for a decode that ended with status.
void reportDecodeFailure(DecodeStatus status, const Codec& codec, std::string* reason);

// Rec. 709 luminance of an image's B, G, R channel means (0..255), in 0..1.
float luminanceOfMeans(const cv::Scalar& means);

// The EXIF orientation the load applies to decoded pixels: the file's, or 1 where the decoder
// has already turned them (HEIF, by its own transformation boxes; the tag stays in metadata).
int loadOrientation(const Decoded& decoded, const ZrMetadata& metadata);

// Turns pixels by an EXIF orientation (1..8) so that they stand upright; another value is logged
// and leaves them as they are.
void orientPixels(cv::Mat& image, int orientation);

}  // namespace zr::io
