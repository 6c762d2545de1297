#pragma once

// The preview a camera stores inside a JPEG photo's EXIF block (the second directory, IFD1:
// JPEGInterchangeFormat and JPEGInterchangeFormatLength), as a quick way to a grid thumbnail:
// a few kilobytes decoded instead of a whole photo at a reduced DCT scale.
//
// A preview stands in for the photo only when it shows all of it at the size asked for: its
// longer side at least maxSide (and no more than the photo's, nor 4096), the photo's own aspect
// (within 1 % or one pixel, which also refuses the letterboxed previews of cameras that pad a
// 4:3 frame around a 3:2 photo), and it decodes whole with the bounded JPEG decoder. It is then reduced by area averaging to the size
// loadOrientedThumbnail gives the photo and turned upright by the photo's EXIF orientation; its
// profile is the photo's, since cameras write the preview in the photo's colours.
// Otherwise there is none, and the caller decodes the photo itself.
//
// Bounded: the EXIF segment holds at most 64 KiB and the preview must lie inside it; nothing
// but the segment headers up to the frame header is read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/io/ZrImageIO.h"

// Where IFD1 puts the preview: offset and length within the TIFF structure, both checked to lie
// inside it. None without a preview.
struct ZrExifPreviewSpan {
    size_t offset = 0;
    size_t length = 0;
};
std::optional<ZrExifPreviewSpan> zrExifPreviewSpan(const uint8_t* tiff, size_t size);

// The thumbnail of a JPEG photo from its preview, from the photo's bytes (all of it or its
// start). False when the preview does not stand in for the photo.
bool zrExifThumbnailOf(const uint8_t* data, size_t size, int maxSide, ZrThumbnail& thumbnail);
// The same from a file, opened without blocking and only when it is a regular file.
bool loadExifThumbnail(const std::string& path, int maxSide, ZrThumbnail& thumbnail);
