#pragma once

// What the format codecs of engine/io share, and the one table of formats (ZrCodecTable.cpp)
// that decoding, encoding, the command line and the open-file dialog all read. Not part of the
// engine's interface: only the files of this directory include it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "engine/render/ZrRowSource.h"

class ZrAtomicFile;

namespace zr::io {

// A file's bytes, read once and handed to every decoder and metadata reader.
struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// How decoded samples are laid out.
// file: the file's own channel count; R, G, B(, A) order; two channels come as alpha, then grey,
//       so that the second channel is the grey one.
// bgra: four channels B, G, R, A exactly as the load's channel step would make them from the
//       file layout (grey copied into B, G and R, alpha 255 where the file has none). Decoders
//       produce it directly, skipping a full-image pass.
enum class Layout { file, bgra };

enum class DecodeStatus { ok, noImage, bitsPerComponent, noData, channels, tooLarge };

struct Decoded {
    DecodeStatus status = DecodeStatus::noImage;
    cv::Mat pixels;            // 8-bit, packed rows
    int width = 0;             // the stored size, also for tooLarge
    int height = 0;
    bool scaled = false;       // the pixels are a reduced copy of the stored size (DCT scaling)
    size_t bitsPerComponent = 8;
    int channels = 0;
    bool oriented = false;     // the decoder already applied the file's rotation and mirror
    // Asked for the bgra layout, the decoder gave the file layout: the image is larger than
    // maxSide, and the load converts it once it has been reduced.
    bool fileLayout = false;
    ZrMetadataBlocks blocks;   // what the decoder itself found (profile; EXIF/XMP for HEIF)
    // Why the format's library, opened on its first file, could not be; empty when it was.
    std::string unavailable;
};

// The header alone, read by the same library calls the decoder starts with, so that it
// describes what a decode would deliver: the stored size, the channel count of the file layout,
// the colour profile, and for HEIF its metadata blocks.
struct Header {
    bool ok = false;
    // Not ok because the samples have a precision the decoder does not take (a 12-bit JPEG).
    size_t unsupportedBits = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    bool oriented = false;
    ZrMetadataBlocks blocks;
    std::string unavailable;  // as in Decoded
};

// A decode may allocate at most kZrMaxDecodeBytes (see ZrImageIO.h), counting every buffer it
// holds at once: the delivered samples, and the library's and its own intermediate buffers.
bool withinDecodeBudget(int width, int height, int channels, int bytesPerSample);
bool withinDecodeBudget(uint64_t bytes);
uint64_t sampleBytes(int width, int height, int channels, int bytesPerSample);


// Encoders write the rows of a source that has an image, with its metadata, into file, asking
// for bands of the source's own height; false when the encoder, a write or the source fails.
struct OutputBlocks;

// Every alpha byte 255: the encoders then write no alpha channel. False also when the source
// fails.
bool isOpaque(ZrRowSource& source);

// One row of the format table. A decode-only format has no encoder and no written extensions.
struct Codec {
    const char* name;                             // "jpeg", as the command line shows it
    std::array<std::string_view, 28> extensions;  // lower case, dot included, unused ones empty
    std::array<std::string_view, 2> written;      // the extensions a save may name, first = default
    bool (*sniff)(Bytes bytes);                   // the file's first bytes are this format's
    // maxSide: with the load's layout, a decoder that can reduce while decoding (JPEG, by DCT
    // scaling) may deliver any size whose longer side is still at least maxSide.
    Decoded (*decode)(Bytes bytes, Layout layout, int maxSide);
    Header (*readHeader)(Bytes bytes);
    bool (*encode)(ZrRowSource& source, const OutputBlocks& blocks, const ZrEncodeOptions& options,
                   ZrAtomicFile& file);
    bool containerMetadata;                       // Exiv2 reads EXIF, XMP and IPTC from the file
    // A header read that succeeds on the start of a file has passed every metadata block, so
    // the start is enough to describe the file (JPEG: every segment precedes the scan).
    bool metadataBeforePixels;
    // The longest XMP packet the format carries.
    size_t maxXmpBytes = SIZE_MAX;
};

std::span<const Codec> codecs();
// Sends the image libraries' own messages nowhere (OpenCV's log; libtiff's handlers are quietened
// as it is opened): what a user reads comes from the engine. Once per process; codecOf and
// encoderFor call it.
void quietenLibraries();
// The codec whose sniff accepts the bytes, or nullptr.
const Codec* codecOf(Bytes bytes);
// The codec that writes files of this extension (dot included, matched without regard to
// case), or nullptr.
const Codec* encoderFor(std::string_view extension);

}  // namespace zr::io
