#pragma once

// The two EXIF fields a photo browser needs of thousands of files at once: when the photo was
// taken and how it is turned. Read from a JPEG's segments before the scan, without the full
// metadata parser and without reading the file whole: a listing orders every photo by capture
// time at start-up, and a thumbnail is turned upright.
//
// Every offset is checked against the bytes at hand; a malformed block gives no fields. Where a
// tag is stored twice, the first entry counts, as for the metadata the load reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct ZrExifFields {
    std::optional<std::string> dateTimeOriginal;  // "YYYY:MM:DD HH:MM:SS" as stored
    int orientation = 1;                          // 1..8
};

// From an EXIF block: a TIFF structure ("II*\0" or "MM\0*" first), as ZrMetadataBlocks keeps it.
ZrExifFields zrExifFieldsFromTiff(const uint8_t* data, size_t size);

// From a JPEG's bytes (all of the file or its start): the first APP1 "Exif" segment before the
// scan. Empty fields for anything else.
ZrExifFields zrJpegExifFields(const uint8_t* data, size_t size);

// The same from an open file (read with pread from its start, so the descriptor's offset stays),
// reading only the segment headers and the EXIF segment itself, within the first 4 MiB. False
// when the file does not start as a JPEG.
bool zrReadJpegExifFields(int fd, ZrExifFields& fields);
