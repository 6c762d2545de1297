#pragma once

// Image files in and out. Decoders are chosen by the file's content, not its name; the formats
// are the rows of one table (see zrFileFormats): JPEG, PNG, HEIC/HEIF/AVIF, camera raw files
// (developed by LibRaw, ZrRawCodec.h), TIFF, WebP, BMP and the first frame of a GIF are read,
// JPEG, PNG and HEIC written.
//
// Hostile files. Every decoder reads the stored size first and refuses, with the line
// "Image too large to decode: %d x %d", any decode whose buffers would take more than
// kZrMaxDecodeBytes, 1 GiB, all counted before any is allocated: the delivered samples and
// every intermediate one (a library's own planes, a converted copy). The load decodes JPEGs
// larger than its 8192-pixel cap at the smallest DCT scale that keeps the longer side at 8192
// or more, so only that reduced size counts there; other formats deliver a larger image in its
// own channels and convert it once reduced. Files over kZrMaxFileBytes are not read at all, nor
// is anything but a regular file (a FIFO or a device never blocks a read). A corrupt, truncated
// or lying file fails with a line, also when the decoder filled in rows it could not decode; a
// metadata block that cannot be parsed never fails a decodable image, which then loads without
// properties, and an XMP packet over the bounds of ZrXmpLimits.h is left out unparsed.
//
// Reasons. Every operation that can fail takes an optional reason: on failure it receives what
// the user should read after "cannot read FILE: " or "cannot write FILE: " (the system's error
// text where there is one, "No such file or directory"; else a few words such as "not an image
// in a known format"). The engine's log lines are written as well.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "engine/io/ZrMetadata.h"
#include "engine/render/ZrRowSource.h"

inline constexpr size_t kZrMaxDecodeBytes = size_t(1) << 30;
inline constexpr size_t kZrMaxFileBytes = size_t(1) << 30;

// Decodes the first image of a file into an 8-bit buffer with the file's own channel count
// (1 to 4, in R, G, B(, A) order, rows packed; a two-channel image comes as alpha, then grey)
// and, on success, replaces metadata with its properties and metadata blocks. Logs one line
// and returns false on failure.
bool decodeImageFile(const std::string& path, cv::Mat& image, ZrMetadata& metadata,
                     std::string* reason = nullptr);
// The same, also giving the EXIF orientation that loadOrientedImage applies to these pixels: the
// metadata's, or 1 where the decoder has already turned them (HEIF and AVIF, whose "Orientation"
// property still holds the stored tag).
bool decodeImageFile(const std::string& path, cv::Mat& image, ZrMetadata& metadata, int& orientation,
                     std::string* reason = nullptr);

// What a file is, from its header and metadata alone: no pixel is decoded, so this is fast on
// any size and works on files too large to load.
struct ZrImageInfo {
    std::string format;    // the format's name in zrFileFormats
    int width = 0;         // as stored
    int height = 0;
    int channels = 0;      // as decodeImageFile delivers them
    int orientation = 1;   // as loadOrientedImage applies it
    int loadedWidth = 0;   // what loadOrientedImage gives at its default cap: capped, then oriented
    int loadedHeight = 0;
};
// Fills info and replaces metadata with the file's properties and blocks ("PixelWidth" and
// "PixelHeight" from the header). False when the file cannot be read or is no image.
bool readImageInfo(const std::string& path, ZrImageInfo& info, ZrMetadata& metadata,
                   std::string* reason = nullptr);

// The properties and metadata blocks of a file without decoding its pixels. False, with metadata
// emptied, when the file cannot be read or has none.
bool readImageMetadata(const std::string& path, ZrMetadata& metadata);

// The editing size cap of the load, unless the caller raises it.
inline constexpr int kZrLoadMaxSide = 8192;

// The loading steps up to the orientation: empties metadata, decodes, caps the longer side at
// maxSide, converts to 8-bit B, G, R, A and applies the orientation. A reduced photo logs one
// information line with both sizes. False when the file cannot be decoded or decodes to an
// empty buffer.
bool loadOrientedImage(const std::string& path, ZrMetadata& metadata, cv::Mat& bgra,
                       int maxSide = kZrLoadMaxSide, std::string* reason = nullptr);

// A photo reduced for showing small, as the grid's thumbnails are: the steps of loadOrientedImage
// with the longer side capped at maxSide, but reduced by averaging each target pixel's area
// (cv::INTER_AREA), since a bilinear cap many times below the photo's size aliases, and without
// the information line. JPEGs decode at the smallest DCT scale that still covers maxSide.
struct ZrThumbnail {
    cv::Mat bgra;
    int width = 0;   // the photo's own size, upright
    int height = 0;
    std::vector<uint8_t> profile;  // what the values are in (ZrColorProfile.h): empty for sRGB
};
bool loadOrientedThumbnail(const std::string& path, int maxSide, ZrThumbnail& thumbnail,
                           std::string* reason = nullptr);

// The size loadOrientedImage gives a stored width x height before orientation: the longer side
// capped at maxSide, the shorter one in truncating integer arithmetic (at least 1).
cv::Size cappedLoadSize(int width, int height, int maxSide = kZrLoadMaxSide);

// Rec. 709 luminance of the buffer's channel means, in 0..1.
float meanLuminance(const cv::Mat& bgra);

// Encoder choices. The defaults are what a save writes when nobody chooses: JPEG at quality 90
// with 4:2:0 chroma, as cjpeg writes.
enum class ZrChroma { subsampled420, full444 };
struct ZrEncodeOptions {
    int jpegQuality = 90;  // 1..100
    ZrChroma jpegChroma = ZrChroma::subsampled420;
    int heicQuality = 0;  // 1..100; 0: the HEIC encoder's own default
    // 0: the image as given. Else an image whose longer side is larger is first reduced to it by
    // averaging each target pixel's area (cv::INTER_AREA, the shorter side as cappedLoadSize
    // gives it), and the file records the reduced size; this costs a whole copy of the image.
    int longestSide = 0;
    // Converts the pixels from the photo's colours (its profile, its colour codes, else sRGB) to
    // sRGB and tags the file with the sRGB profile, for where colours are not managed (the web).
    // Otherwise the pixels keep the photo's values and the file its description of them.
    bool toSrgb = false;
    // The threads a JPEG is compressed on: 0, as many as its size is worth (a band each, up to 4
    // and the processors this process may use; a photo of 2 MP or more is always cut into bands,
    // so that its bytes do not depend on the machine); n, bands on at most n threads; 1, one
    // compression of the whole image, whose bytes differ from the bands' but not its pixels.
    int jpegThreads = 0;
    // Reads the finished file under its temporary name, given the image's size, before it
    // replaces anything at the path: false abandons the save (reason "the save check failed"),
    // and the path keeps what it held.
    std::function<bool(const std::string& written, ZrSize size)> checkBeforeReplacing;
};

// Writes an 8-bit BGRA buffer with the metadata's properties to path as HEIC, PNG or JPEG by the
// path's extension (".heic", ".png", ".jpg", ".jpeg", matched without regard to case; the file
// keeps the name as given). The write is atomic: a failed save leaves no file behind and an
// existing file at path untouched; a replaced file keeps its permissions, and its owner and
// group where the user may set them.
bool encodeImageFile(const cv::Mat& bgra, const ZrMetadata& metadata, const std::string& path,
                     const ZrEncodeOptions& options = {}, std::string* reason = nullptr);
// The same from a source of rows: JPEG and PNG are encoded a band at a time as the source
// serves them, HEIC from its own whole plane filled band by band, so that no whole BGRA copy of
// the image is made. A source that fails midway fails the save, which leaves no file behind.
bool encodeImageRows(ZrRowSource& source, const ZrMetadata& metadata, const std::string& path,
                     const ZrEncodeOptions& options = {}, std::string* reason = nullptr);

// The formats, in the table's order, for whoever lists or checks them (the command line's
// output plan and --format).
struct ZrFileFormat {
    std::string name;                     // "jpeg"
    std::vector<std::string> extensions;  // files of the format carry these: ".jpg", ".jpeg"
    std::vector<std::string> written;     // a save may name these; empty for decode-only formats
};
const std::vector<ZrFileFormat>& zrFileFormats();
// The format whose signature a file's first bytes carry (kZrFormatHeadBytes of them are enough),
// or nullptr: decoders are chosen by this, whatever the file is named. A camera raw file in
// TIFF form is told from a plain TIFF by the tags of its first directory, which cameras write
// at the start; the head holds it, and a small preview written before it.
inline constexpr size_t kZrFormatHeadBytes = size_t(64) << 10;
const ZrFileFormat* zrFormatOf(const void* head, size_t size);
// True when a save to a path with this extension (dot included) writes a file.
bool zrIsWritableExtension(const std::string& extension);
