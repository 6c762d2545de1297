// The formats Tessel reads and writes, one row each. A new format is its codec file, its row
// here and its line in CMakeLists.txt; the decoder, the header reader, the encoder and the
// command line's output plan and --format all read this table.

#include <algorithm>
#include <cctype>
#include <cstring>

#include <mutex>

#include <opencv2/core/utils/logger.hpp>

#include "engine/io/ZrCodec.h"
#include "engine/io/ZrPropertyBlocks.h"
#include "engine/io/ZrRawCodec.h"

namespace zr::io {

// Each codec file defines its row's functions; this table is their only caller.
Decoded decodeJpeg(Bytes bytes, Layout layout, int maxSide);
Header readJpegHeader(Bytes bytes);
bool encodeJpeg(ZrRowSource& source, const OutputBlocks& blocks, const ZrEncodeOptions& options,
                ZrAtomicFile& file);
Decoded decodePng(Bytes bytes, Layout layout, int maxSide);
Header readPngHeader(Bytes bytes);
bool encodePng(ZrRowSource& source, const OutputBlocks& blocks, const ZrEncodeOptions& options,
               ZrAtomicFile& file);
// libheif takes an ISO media file for one of its images; it is loaded for this, on the first.
bool isReadableHeif(Bytes bytes);
Decoded decodeHeif(Bytes bytes, Layout layout, int maxSide);
Header readHeifHeader(Bytes bytes);
bool encodeHeif(ZrRowSource& source, const OutputBlocks& blocks, const ZrEncodeOptions& options,
                ZrAtomicFile& file);
Decoded decodeTiff(Bytes bytes, Layout layout, int maxSide);
Header readTiffHeader(Bytes bytes);
Decoded decodeWebp(Bytes bytes, Layout layout, int maxSide);
Header readWebpHeader(Bytes bytes);
Decoded decodeBmp(Bytes bytes, Layout layout, int maxSide);
Header readBmpHeader(Bytes bytes);
// The first frame on its logical screen, always four channels (R, G, B, A or the bgra layout).
Decoded decodeGif(Bytes bytes, Layout layout, int maxSide);
Header readGifHeader(Bytes bytes);

namespace {

// The size test runs first, so memcmp never reads past the end of a short or empty file: "WEBP" at
// offset 8 needs at least 12 bytes. The length is passed in because some signatures hold a zero
// byte, where strlen would stop: "MM\0*" would shrink to "MM".
bool startsWith(Bytes bytes, size_t offset, const char* magic, size_t length) {
    return bytes.size >= offset + length && std::memcmp(bytes.data + offset, magic, length) == 0;
}

bool isJpeg(Bytes bytes) { return startsWith(bytes, 0, "\xff\xd8\xff", 3); }
bool isPng(Bytes bytes) { return startsWith(bytes, 0, "\x89PNG\r\n\x1a\n", 8); }
bool isHeif(Bytes bytes) {
    return startsWith(bytes, 4, "ftyp", 4) && isReadableHeif(bytes);
}
// After the raw row: a camera raw file is a TIFF too.
bool isTiff(Bytes bytes) {
    return startsWith(bytes, 0, "II*\0", 4) || startsWith(bytes, 0, "MM\0*", 4) ||
           startsWith(bytes, 0, "II+\0", 4) || startsWith(bytes, 0, "MM\0+", 4);
}
bool isWebp(Bytes bytes) { return startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4); }
bool isBmp(Bytes bytes) { return startsWith(bytes, 0, "BM", 2); }
bool isGif(Bytes bytes) { return startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6); }

constexpr Codec kCodecs[] = {
    {"jpeg", {".jpg", ".jpeg", ".jpe"}, {".jpg", ".jpeg"}, isJpeg, decodeJpeg, readJpegHeader, encodeJpeg, true, true, kJpegMaxXmp},
    {"png", {".png"}, {".png"}, isPng, decodePng, readPngHeader, encodePng, true, false},
    // Before HEIF and TIFF, whose signatures CR3 and the TIFF-based raw formats share.
    {"raw", {".dng", ".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".raf", ".orf",
             ".rw2", ".rwl", ".pef", ".srw", ".kdc", ".dcr", ".k25", ".erf", ".3fr", ".fff", ".iiq",
             ".mos", ".mef", ".mrw", ".x3f"},
     {}, isCameraRaw, decodeRaw, readRawHeader, nullptr, true, false},
    {"heif", {".heic", ".heif", ".avif", ".hif"}, {".heic"}, isHeif, decodeHeif, readHeifHeader, encodeHeif, false, false},
    {"tiff", {".tif", ".tiff"}, {}, isTiff, decodeTiff, readTiffHeader, nullptr, true, false},
    {"webp", {".webp"}, {}, isWebp, decodeWebp, readWebpHeader, nullptr, true, false},
    {"bmp", {".bmp", ".dib"}, {}, isBmp, decodeBmp, readBmpHeader, nullptr, false, false},
    {"gif", {".gif"}, {}, isGif, decodeGif, readGifHeader, nullptr, false, false},
};

// Comparing sizes first keeps std::equal inside b. The casts are needed because tolower is
// undefined for a negative char, which a byte of a non-ASCII name can be.
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The table's arrays have a fixed length, so png's four extension slots, three of them empty, come
// out as the single entry ".png".
std::vector<std::string> listed(std::span<const std::string_view> names) {
    std::vector<std::string> list;
    for (std::string_view name : names)
        if (!name.empty()) list.emplace_back(name);
    return list;
}

}  // namespace

std::span<const Codec> codecs() { return kCodecs; }

void quietenLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    });
}

// Rows are tried in table order and the first match wins. The pointer refers to the static table,
// so it stays valid and is not the caller's to free.
const Codec* codecOf(Bytes bytes) {
    quietenLibraries();
    for (const Codec& codec : kCodecs)
        if (codec.sniff(bytes)) return &codec;
    return nullptr;
}

const Codec* encoderFor(std::string_view extension) {
    quietenLibraries();
    // An unused slot would equal an empty extension: jpeg fills both of its slots, so a name
    // without an extension would otherwise be taken for png.
    if (extension.empty()) return nullptr;
    for (const Codec& codec : kCodecs)
        for (std::string_view written : codec.written)
            if (!written.empty() && sameLetters(written, extension)) return &codec;
    return nullptr;
}

}  // namespace zr::io

const std::vector<ZrFileFormat>& zrFileFormats() {
    // Built on the first call and kept, in table order, so callers may hold on to the reference.
    static const std::vector<ZrFileFormat> formats = [] {
        std::vector<ZrFileFormat> list;
        for (const zr::io::Codec& codec : zr::io::codecs())
            list.push_back({codec.name, zr::io::listed(codec.extensions), zr::io::listed(codec.written)});
        return list;
    }();
    return formats;
}

const ZrFileFormat* zrFormatOf(const void* head, size_t size) {
    const zr::io::Codec* codec = zr::io::codecOf({static_cast<const uint8_t*>(head), size});
    return codec ? &zrFileFormats()[size_t(codec - zr::io::codecs().data())] : nullptr;
}

// Narrower than the extensions that can be read: ".JPG" is writable, but ".jpe" and ".tif" are
// not.
bool zrIsWritableExtension(const std::string& extension) { return zr::io::encoderFor(extension) != nullptr; }
