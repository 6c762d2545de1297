// Telling a camera raw file by its content. Most raw formats are TIFF files, and libtiff reads
// their first directory, which is often a small preview (96 x 64 for a 768 x 512 raw): such a
// file must reach LibRaw, never the TIFF codec, or it would be edited and saved at its
// preview's size. Only the first directory is walked, within the bytes given.

#include <cstring>

#include "engine/io/ZrRawCodec.h"

namespace zr::io {
namespace {

bool startsWith(Bytes bytes, size_t offset, const char* magic, size_t length) {
    return bytes.size >= offset + length && std::memcmp(bytes.data + offset, magic, length) == 0;
}

// Raw formats with a signature of their own.
bool hasRawSignature(Bytes bytes) {
    return startsWith(bytes, 0, "IIRO", 4) || startsWith(bytes, 0, "IIRS", 4) ||   // ORF
           startsWith(bytes, 0, "MMOR", 4) ||
           startsWith(bytes, 0, "IIU\0", 4) ||                                     // RW2, RWL
           startsWith(bytes, 0, "FUJIFILM", 8) ||                                  // RAF
           (startsWith(bytes, 4, "ftyp", 4) && startsWith(bytes, 8, "crx ", 4)) ||  // CR3
           startsWith(bytes, 0, "\0MRM", 4) ||                                     // MRW
           startsWith(bytes, 0, "FOVb", 4) ||                                      // X3F
           startsWith(bytes, 6, "HEAPCCDR", 8);                                    // CRW
}

struct TiffStart {
    bool little = true;
    uint32_t firstDirectory = 0;
};

bool classicTiff(Bytes bytes, TiffStart& start) {
    if (bytes.size < 8) return false;
    if (startsWith(bytes, 0, "II*\0", 4))
        start.little = true;
    else if (startsWith(bytes, 0, "MM\0*", 4))
        start.little = false;
    else
        return false;
    const uint8_t* at = bytes.data + 4;
    start.firstDirectory = start.little ? uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24
                                        : uint32_t(at[3]) | uint32_t(at[2]) << 8 | uint32_t(at[1]) << 16 | uint32_t(at[0]) << 24;
    return true;
}

uint32_t read16(const uint8_t* at, bool little) {
    return little ? uint32_t(at[0]) | uint32_t(at[1]) << 8 : uint32_t(at[1]) | uint32_t(at[0]) << 8;
}

uint32_t read32(const uint8_t* at, bool little) {
    return little ? read16(at, true) | read16(at + 2, true) << 16 : read16(at + 2, false) | read16(at, false) << 16;
}

// What the first directory says about the file.
struct FirstDirectory {
    bool read = false;
    bool rawTags = false;    // tags only a raw file carries
    bool camera = false;     // a maker is named
    bool reduced = false;    // the image is a reduced copy of another (NewSubfileType bit 0)
    bool subImages = false;  // further images hang below it (SubIFDs)
    uint32_t width = 0;
    uint32_t height = 0;
};

constexpr uint16_t kNewSubfileType = 254;
constexpr uint16_t kImageWidth = 256;
constexpr uint16_t kImageLength = 257;
constexpr uint16_t kCompression = 259;
constexpr uint16_t kMake = 271;
constexpr uint16_t kSubIfds = 330;
constexpr uint16_t kCfaRepeatPatternDim = 33421;
constexpr uint16_t kCfaPattern = 33422;
constexpr uint16_t kKodakIfd = 33424;
constexpr uint16_t kLeafData = 34310;
constexpr uint16_t kDngVersion = 50706;
constexpr uint16_t kDngPrivateData = 50740;

// Compressions that only camera raw data uses (Sony, Samsung, Nikon, Kodak, Pentax).
bool rawCompression(uint32_t compression) {
    switch (compression) {
    case 32767: case 32769: case 32770: case 32772: case 34713: case 65000: case 65535:
        return true;
    default:
        return false;
    }
}

FirstDirectory readFirstDirectory(Bytes bytes, const TiffStart& start) {
    FirstDirectory directory;
    const uint64_t offset = start.firstDirectory;
    if (offset < 8 || offset + 2 > bytes.size) return directory;
    const uint32_t count = read16(bytes.data + offset, start.little);
    if (offset + 2 + uint64_t(count) * 12 > bytes.size) return directory;
    directory.read = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes.data + offset + 2 + size_t(i) * 12;
        const uint16_t tag = static_cast<uint16_t>(read16(entry, start.little));
        const uint32_t type = read16(entry + 2, start.little);
        // A SHORT value sits in the first half of the value field, a LONG fills it.
        const uint32_t value = type == 3 ? read16(entry + 8, start.little) : read32(entry + 8, start.little);
        switch (tag) {
        case kNewSubfileType: directory.reduced = (value & 1) != 0; break;
        case kImageWidth: directory.width = value; break;
        case kImageLength: directory.height = value; break;
        case kCompression: directory.rawTags = directory.rawTags || rawCompression(value); break;
        case kMake: directory.camera = true; break;
        case kSubIfds: directory.subImages = true; break;
        case kCfaRepeatPatternDim: case kCfaPattern: case kKodakIfd: case kLeafData: case kDngVersion:
        case kDngPrivateData:
            directory.rawTags = true;
            break;
        default:
            break;
        }
    }
    return directory;
}

bool isTiffRaw(Bytes bytes) {
    TiffStart start;
    if (!classicTiff(bytes, start)) return false;
    if (startsWith(bytes, 8, "CR\x02\0", 4)) return true;  // CR2
    const FirstDirectory directory = readFirstDirectory(bytes, start);
    if (!directory.read) return false;
    if (directory.rawTags) return true;
    if (!directory.camera) return false;
    // A camera's file whose first image says it is a reduced copy keeps its photo elsewhere:
    // LibRaw develops it, or it fails as a raw file; its preview is never taken for the photo.
    if (directory.reduced) return true;
    // Otherwise LibRaw decides, by finding a raw image larger than the first one. A camera's
    // plain TIFF photo is its own largest image, and LibRaw refuses 8-bit and RGB TIFFs as raw.
    int width = 0, height = 0;
    if (!libRawImageSize(bytes, width, height)) return false;
    return uint64_t(width) * uint64_t(height) > uint64_t(directory.width) * directory.height ||
           directory.subImages;
}

}  // namespace

bool isCameraRaw(Bytes bytes) { return hasRawSignature(bytes) || isTiffRaw(bytes); }

}  // namespace zr::io
