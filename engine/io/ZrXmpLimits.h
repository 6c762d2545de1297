#pragma once

// Bounds on the XMP that reaches Exiv2. Exiv2's XMP parser takes time that grows with the
// square of the property count: on this machine 1 000 properties take 6 ms, 5 000 take 0.11 s,
// 10 000 take 0.46 s and 20 000 take 1.7 s, so a packet of 50 000 properties held `info` for
// half a minute and one of 200 000 for hours. A packet over either bound is left out before
// Exiv2 sees it; the file's other metadata is still read.
//
// Exiv2 finds XMP in a JPEG's APP1 segment, a PNG's text chunks ("XML:com.adobe.xmp", also
// zlib-compressed, and the hex "Raw profile type xmp"), a WebP's "XMP " chunk, and the
// XMLPacket tag (700) of the first directory of a TIFF file and of any EXIF block.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/ZrCodec.h"

namespace zr::io {

// Photo XMP, even with a long edit history, holds a few hundred properties in some tens of
// kilobytes; 5 000 parse in a tenth of a second.
inline constexpr size_t kMaxXmpProperties = 5000;
inline constexpr size_t kMaxXmpBytes = size_t(4) << 20;

// At least as many as the packet holds: element start tags and attributes.
size_t xmpPropertyBound(std::string_view packet);

// Why the packet is not read, or empty when it is within the bounds.
std::string xmpRefusal(std::string_view packet);

// The file's bytes with every XMP packet over the bounds made invisible to Exiv2, or none when
// every packet is within them (or the container is none of the above). refusal gets why.
std::optional<std::vector<uint8_t>> withoutOversizedXmp(Bytes bytes, std::string& refusal);

// The same for an EXIF block (TIFF structure) whose XMLPacket tag is over the bounds: the tag
// is emptied in place. False when nothing was changed.
bool emptyOversizedXmpTag(std::vector<uint8_t>& exif, std::string& refusal);

}  // namespace zr::io
