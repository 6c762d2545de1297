#pragma once

// Camera raw files through LibRaw: which files they are, and their development into the
// engine's 8-bit samples. Only the files of this directory include it.

#include <cstdint>
#include <vector>

#include "engine/io/ZrCodec.h"

namespace zr::io {

// The bytes are a camera raw file that LibRaw develops: a format of its own signature (ORF,
// RW2, RAF, CR3, MRW, X3F, CRW), a TIFF whose first directory carries the raw tags (DNG, CFA
// pattern, raw compressions) or the CR2 marker, or a camera's TIFF whose first directory is a
// preview: flagged as a reduced copy, or smaller than the raw image LibRaw finds in the file
// (NEF, ARW, KDC and the like). A plain TIFF, a camera's own included, stays with the TIFF
// codec.
bool isCameraRaw(Bytes bytes);

// Camera white balance, LibRaw's default demosaic, the camera's colour matrix into the working
// space of rawWorkingSpaceProfile, 8 bits per channel, turned upright as the file says
// (oriented), the profile in the decoded blocks.
Decoded decodeRaw(Bytes bytes, Layout layout, int maxSide);
Header readRawHeader(Bytes bytes);

// The ICC profile of what decodeRaw delivers: the wide-gamut RGB primaries of 1998 with a D65
// white and a pure 2.2 gamma curve (563/256).
const std::vector<uint8_t>& rawWorkingSpaceProfile();

// The size LibRaw develops a camera raw file to, before orientation; false when LibRaw does not
// take the bytes as a raw image.
bool libRawImageSize(Bytes bytes, int& width, int& height);

}  // namespace zr::io
