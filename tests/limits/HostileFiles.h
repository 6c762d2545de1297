#pragma once

// Files that lie: headers announcing sizes no photo has, EXIF blocks whose offsets point
// anywhere, and the valid small files of every format that the damage is done to. Built in
// memory so that each test states exactly which bytes are wrong.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace limits {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);

// A smooth BGR test photo, deterministic; with grain, every pixel differs from its neighbours.
cv::Mat testPhoto(int width, int height, bool grain = true);

// A valid file of the image through OpenCV's encoder: ".jpg", ".png", ".tiff", ".webp", ".bmp".
Bytes encodeWithOpenCv(const cv::Mat& bgr, const std::string& extension);

// A 128-colour GIF with fixed 8-bit LZW codes (valid, uncompressed in effect).
Bytes encodeGif(const cv::Mat& bgr);

// Small valid BMPs of the layouts the reader knows, 6 x 4 pixels each: 1-bit palette, RLE8,
// RLE4, 16-bit 5-6-5 bit fields, 32-bit with an alpha mask (version 5 header), 24-bit top-down,
// 24-bit with the OS/2 header.
struct BmpKind {
    std::string name;
    Bytes bytes;
};
std::vector<BmpKind> bmpKinds();

// Headers that announce width x height with only a few bytes of image data behind them.
Bytes pngAnnouncing(uint32_t width, uint32_t height);
Bytes tiffAnnouncing(uint32_t width, uint32_t height);
// An RGB TIFF whose ImageWidth and ImageLength each appear twice: first x first, then last x last
// (a reader that keeps the last copy sees another image than libtiff, which keeps the first).
Bytes tiffWithSizeTagsTwice(uint32_t first, uint32_t last);
// A big-endian RGBA TIFF of 16-bit samples: BitsPerSample is an array of four at an offset.
Bytes tiffBigEndianRgba16(uint32_t width, uint32_t height);
Bytes bmpAnnouncing(int32_t width, int32_t height);
// An animated WebP whose canvas is width x height while its one frame is 16 x 12 pixels: an
// animation decoder keeps two canvases of its own beside the image it delivers.
Bytes webpAnimationAnnouncing(uint32_t width, uint32_t height);
// A small valid JPEG whose frame header is rewritten to width x height.
Bytes jpegAnnouncing(uint16_t width, uint16_t height);
// Damage to a JPEG, by its segments: stray bytes after the first segment behind SOI (a warning
// that leaves the image whole); the component of the second scan renamed to one the frame does
// not have ("Invalid component ID in SOS" once the first scan was read); the frame header
// rewritten to an extended frame of 12-bit samples.
Bytes jpegWithStrayBytes(const Bytes& jpeg);
Bytes jpegWithUnknownComponentInSecondScan(const Bytes& jpeg);
Bytes jpegAsTwelveBit(const Bytes& jpeg);
// A progressive JPEG whose last scan follows itself times times more: each scan is one more
// pass over every coefficient of the image, so a small file keeps a decoder busy for long.
Bytes jpegWithLastScanRepeated(const Bytes& progressive, int times);

// A white 1-bit scan of width x height, deflated by libtiff: a few kilobytes on disk for any
// size (16000 x 16000 takes 31 KB), 256 MB of grey levels decoded.
void writeBilevelTiff(const std::string& path, uint32_t width, uint32_t height);

// An EXIF (TIFF-structured) block whose offsets lie in one particular way.
struct LyingExif {
    std::string name;
    Bytes tiff;  // starts with the "II*\0" header
};
std::vector<LyingExif> lyingExifBlocks();

// An EXIF block whose first directory holds an Orientation entry per value, in this order.
Bytes exifWithOrientations(const std::vector<uint16_t>& values);

// An XMP packet of that many properties (short attributes of one description), as a hostile
// writer would pack them.
std::string xmpPacketOf(size_t properties);
// The JPEG with an APP1 XMP segment of the packet after SOI.
Bytes withJpegXmp(const Bytes& jpeg, const std::string& packet);
// The PNG with an iTXt "XML:com.adobe.xmp" chunk of the packet after IHDR, zlib-compressed or not.
Bytes withPngXmp(const Bytes& png, const std::string& packet, bool compressed);
// An EXIF block whose first directory holds Orientation 6 and the packet as its XMLPacket tag.
Bytes exifWithXmpPacket(const std::string& packet);

// The JPEG with an APP1 "Exif\0\0" segment of the TIFF block inserted after SOI.
Bytes withJpegExif(const Bytes& jpeg, const Bytes& tiff);
// The PNG with an eXIf chunk of the TIFF block inserted after IHDR.
Bytes withPngExif(const Bytes& png, const Bytes& tiff);

// The PNG with a chunk of the type after IHDR whose length field claims `claimed` bytes, while
// only 16 bytes of it follow before the PNG's own next chunk.
Bytes withPngChunkClaiming(const Bytes& png, const char* type, uint32_t claimed);

uint32_t crc32(const uint8_t* data, size_t size);

}  // namespace limits
