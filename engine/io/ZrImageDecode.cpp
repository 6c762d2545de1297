#include "engine/io/ZrImageDecode.h"

#include <optional>

#include "base/ZrLog.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrImageSource.h"
#include "engine/io/ZrPropertyBlocks.h"

namespace zr::io {
namespace {

// Formats whose EXIF, XMP and IPTC Exiv2 reads from the container; HEIF's come from libheif,
// BMP and GIF carry none.
bool hasContainerMetadata(Format format) {
    return format == Format::jpeg || format == Format::png || format == Format::tiff ||
           format == Format::webp;
}

Decoded decodeBytes(Bytes bytes, Format format, Layout layout, int maxSide) {
    switch (format) {
    case Format::jpeg: return decodeJpeg(bytes, layout, maxSide);
    case Format::png: return decodePng(bytes, layout);
    case Format::heif: return decodeHeif(bytes, layout);
    case Format::gif: return decodeGif(bytes, layout);
    default: return decodeOther(bytes, format, layout);
    }
}

Header readHeader(Bytes bytes, Format format) {
    switch (format) {
    case Format::jpeg: return readJpegHeader(bytes);
    case Format::png: return readPngHeader(bytes);
    case Format::heif: return readHeifHeader(bytes);
    default: {
        OtherHeader other = readOtherHeader(bytes, format);
        Header header;
        header.ok = other.ok;
        header.width = other.width;
        header.height = other.height;
        return header;
    }
    }
}

bool logFailure(const Decoded& decoded) {
    switch (decoded.status) {
    case DecodeStatus::ok:
        return false;
    case DecodeStatus::noImage:
        zr::logError("Unable to get CGImage");
        break;
    case DecodeStatus::bitsPerComponent:
        zr::logError("Unexpected bits per component: %zu", decoded.bitsPerComponent);
        break;
    case DecodeStatus::noData:
        zr::logError("Unable to get data");
        break;
    case DecodeStatus::channels:
        zr::logError("Unexpected number of channels: %d", decoded.channels);
        break;
    case DecodeStatus::tooLarge:
        zr::logError("Image too large to decode: %d x %d", decoded.width, decoded.height);
        break;
    }
    return true;
}

// The file's metadata into metadata. A container whose metadata cannot be parsed keeps only the
// decoder's colour profile and gives no dictionary; the pixels still load.
void storeMetadata(Bytes bytes, Format format, ZrMetadataBlocks blocks, int width, int height,
                   ZrMetadata& metadata) {
    std::optional<ZrProperties> properties;
    if (!hasContainerMetadata(format) || readContainerMetadata(bytes, blocks)) {
        properties = propertiesFromBlocks(blocks, width, height);
    } else {
        ZrMetadataBlocks profileOnly;
        profileOnly.icc = std::move(blocks.icc);
        blocks = std::move(profileOnly);
    }
    metadata.setProperties(properties ? &*properties : nullptr);
    metadata.setBlocks(std::move(blocks));
}

}  // namespace

bool withinDecodeBudget(int width, int height, int channels, int bytesPerSample) {
    if (width <= 0 || height <= 0) return true;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(channels) *
                           uint64_t(bytesPerSample);
    return bytes <= kZrMaxDecodeBytes;
}

int loadOrientation(const Decoded& decoded, const ZrMetadata& metadata) {
    return decoded.oriented ? 1 : metadata.orientation();
}

bool decodeFile(const std::string& path, Layout layout, Decoded& decoded, ZrMetadata& metadata,
                int maxSide) {
    ImageSource source;
    if (!source.open(path) || source.format() == Format::unknown) {
        zr::logError("Unable to create image source");
        return false;
    }
    try {
        decoded = decodeBytes(source.bytes(), source.format(), layout, maxSide);
    } catch (const std::exception&) {
        decoded = Decoded{};
        decoded.status = DecodeStatus::noData;
    }
    if (logFailure(decoded)) return false;
    try {
        storeMetadata(source.bytes(), source.format(), std::move(decoded.blocks), decoded.width,
                      decoded.height, metadata);
    } catch (const std::exception&) {
        metadata.setProperties(nullptr);
    }
    return true;
}

}  // namespace zr::io

bool decodeImageFile(const std::string& path, cv::Mat& image, ZrMetadata& metadata) {
    int orientation = 1;
    return decodeImageFile(path, image, metadata, orientation);
}

bool decodeImageFile(const std::string& path, cv::Mat& image, ZrMetadata& metadata, int& orientation) {
    zr::io::Decoded decoded;
    if (!zr::io::decodeFile(path, zr::io::Layout::file, decoded, metadata)) return false;
    image = decoded.pixels;
    orientation = zr::io::loadOrientation(decoded, metadata);
    return true;
}

bool readImageMetadata(const std::string& path, ZrMetadata& metadata) {
    using namespace zr::io;
    metadata.setProperties(nullptr);
    ImageSource source;
    if (!source.open(path) || source.format() == Format::unknown) return false;
    try {
        Header header = readHeader(source.bytes(), source.format());
        if (!header.ok) return false;
        storeMetadata(source.bytes(), source.format(), std::move(header.blocks), header.width,
                      header.height, metadata);
    } catch (const std::exception&) {
        metadata.setProperties(nullptr);
        return false;
    }
    return metadata.properties() != nullptr;
}
