#pragma once

// Between a file's metadata blocks and the property dictionary, through Exiv2.
//
// The dictionary: "Orientation" (when the file has one), "PixelWidth", "PixelHeight", and the
// EXIF tags by group: "{TIFF}" (IFD0: Make, Model, DateTime, ...), "{Exif}" (the Exif IFD:
// DateTimeOriginal, DateTimeDigitized, ExposureTime, ...) and "{GPS}" (the GPS IFD without the
// tags' "GPS" prefix: Latitude, LatitudeRef, ...). Single integers are integers, single
// rationals reals, everything else the value's text ("35/1 40/1 1234/100"). Binary values over
// 64 bytes (maker notes) and the tags that describe the stored image's layout stay out of the
// dictionary; they are carried by the EXIF block.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/io/ZrCodec.h"
#include "engine/io/ZrMetadata.h"
#include "engine/io/ZrProperties.h"

namespace zr::io {

// Adds EXIF, XMP and IPTC, and the colour profile when blocks has none yet, from a JPEG, PNG,
// TIFF or WebP file. False when the container's metadata cannot be parsed.
bool readContainerMetadata(Bytes bytes, ZrMetadataBlocks& blocks);

// The decoder's own XMP packet and EXIF block, held to the bounds of ZrXmpLimits.h: a packet
// over them is dropped with a line, and its reason kept in blocks.xmpLeftOut.
void limitXmp(ZrMetadataBlocks& blocks);

// The dictionary of a file of the given stored size. None when the EXIF block cannot be parsed.
std::optional<ZrProperties> propertiesFromBlocks(const ZrMetadataBlocks& blocks, int width,
                                                 int height);

// What an encoder writes into the file: the EXIF block with the dictionary applied to it, the XMP
// packet with its orientation and size brought in line and the metadata's edit record in place of
// the file's, the IPTC records as a JPEG resource block, and the colour profile. Nothing but the
// profile and the edit record when no dictionary is held; the profile only when it describes RGB.
struct OutputBlocks {
    std::vector<uint8_t> exif;     // TIFF structure
    std::string xmp;
    std::vector<uint8_t> iptcIrb;  // the APP13 image-resource block holding the IPTC records
    std::vector<uint8_t> icc;
    // The colour codes of a photo without a profile, unless they name sRGB; icc then holds the
    // profile made from them, which the formats without colour codes carry instead, so that no
    // reader takes the values for sRGB.
    std::optional<ZrColorCodes> colorCodes;
};
// maxXmpBytes: the longest packet the file format carries; an edit record that would make the
// packet longer is left out (see ZrEditRecord.h).
OutputBlocks blocksForWriting(const ZrMetadata& metadata, size_t maxXmpBytes = SIZE_MAX);

// Sets up Exiv2 once per process (muted, the XMP toolkit initialised, Tessel's namespace known);
// every use of Exiv2 in the engine calls it first.
void initialiseExiv2();

// The packet (empty: none) with the edit record added; the packet unchanged, with one line, when
// the result would be longer than maxBytes.
std::string xmpWithEditRecord(const std::string& packet, const ZrEditRecord& record, size_t maxBytes);

// The largest EXIF block a JPEG APP1 segment carries.
inline constexpr size_t kJpegMaxExif = 65527;
// The largest XMP packet of a JPEG APP1 segment: 65533 bytes after the length, less the
// namespace "http://ns.adobe.com/xap/1.0/" and its terminator.
inline constexpr size_t kJpegMaxXmp = 65504;

}  // namespace zr::io
