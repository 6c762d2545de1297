#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrProperties.h"

// How a file without an ICC profile says what its values mean (a HEIF file's "nclx" box): the code
// points of ITU-T H.273. 2 is "unspecified".
struct ZrColorCodes {
    uint16_t primaries = 2;
    uint16_t transfer = 2;
    uint16_t matrix = 2;
    bool fullRange = true;

    bool operator==(const ZrColorCodes&) const = default;
};

// The metadata blocks of the loaded file as read, kept beside the dictionary so that a save can
// write back what the dictionary does not spell out (maker notes, XMP, IPTC, the colour profile).
struct ZrMetadataBlocks {
    std::vector<uint8_t> exif;  // TIFF structure ("II*\0" or "MM\0*" first), no "Exif\0\0"
    std::string xmp;            // the XMP packet
    std::vector<uint8_t> iptc;  // IPTC-IIM records
    std::vector<uint8_t> icc;   // the ICC colour profile
    std::optional<ZrColorCodes> colorCodes;  // the colour description of a file without a profile
    std::string xmpLeftOut;     // why the file's XMP was not read (too large), empty when it was

    bool empty() const { return exif.empty() && xmp.empty() && iptc.empty() && icc.empty(); }
};

// Holds at most one property dictionary of the loaded file, always its own deep copy. Every
// operation except setProperties does nothing when no dictionary is held.
class ZrMetadata {
public:
    virtual ~ZrMetadata() = default;

    // Releases the held dictionary; with a dictionary, holds a deep copy of it. Emptying the
    // metadata (none) drops the file's blocks as well.
    void setProperties(const ZrProperties* properties);
    const ZrProperties* properties() const { return mProperties ? &*mProperties : nullptr; }

    // "Orientation", 1 when there is no dictionary or no such key.
    int orientation() const;
    void setOrientation(int orientation);
    void setPixelSize(int width, int height);
    // Sets "{Exif}" / "DateTimeDigitized" only when an "{Exif}" sub-dictionary exists.
    void setDateTimeDigitized(const std::string& text);

    const ZrMetadataBlocks& blocks() const { return mBlocks; }
    void setBlocks(ZrMetadataBlocks blocks) { mBlocks = std::move(blocks); }

    // The edit record a save writes into the file's XMP (ZrEditRecord.h); none writes none.
    // Not the loaded file's: loading leaves it as it was.
    const std::optional<ZrEditRecord>& editRecord() const { return mEditRecord; }
    void setEditRecord(std::optional<ZrEditRecord> record) { mEditRecord = std::move(record); }

private:
    std::optional<ZrProperties> mProperties;
    ZrMetadataBlocks mBlocks;
    std::optional<ZrEditRecord> mEditRecord;
};
