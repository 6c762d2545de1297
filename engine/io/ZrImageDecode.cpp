#include "engine/io/ZrImageDecode.h"

#include <optional>
#include <string_view>

#include "base/ZrLog.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrImageSource.h"
#include "engine/io/ZrPropertyBlocks.h"

namespace zr::io {
namespace {

void setReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

// A format whose library is opened on its first file, when it cannot be.
void reportUnavailable(const std::string& why, const Codec& codec, std::string* reason) {
    zr::logError("Unable to load the %s decoder: %s", codec.name, why.c_str());
    setReason(reason, zr::formatText("cannot load the %s decoder: %s", codec.name, why.c_str()));
}

// The engine's line for the failure, and the user's reason.
void reportFailure(const Decoded& decoded, const Codec& codec, std::string* reason) {
    if (!decoded.unavailable.empty()) {
        reportUnavailable(decoded.unavailable, codec, reason);
        return;
    }
    switch (decoded.status) {
    case DecodeStatus::ok:
        return;
    case DecodeStatus::noImage:
        zr::logError("Unable to get CGImage");
        setReason(reason, zr::formatText("not a readable %s file (truncated or corrupt)", codec.name));
        return;
    case DecodeStatus::bitsPerComponent:
        zr::logError("Unexpected bits per component: %zu", decoded.bitsPerComponent);
        // A JPEG is decoded at 8 bits only; other formats at 8 or 16.
        if (std::string_view(codec.name) == "jpeg")
            setReason(reason, zr::formatText("%zu-bit JPEG is not supported", decoded.bitsPerComponent));
        else
            setReason(reason, zr::formatText("%zu-bit samples are not supported (only 8 and 16)",
                                             decoded.bitsPerComponent));
        return;
    case DecodeStatus::noData:
        zr::logError("Unable to get data");
        setReason(reason, zr::formatText("the %s image data cannot be decoded (corrupt, or not "
                                         "enough memory)", codec.name));
        return;
    case DecodeStatus::channels:
        zr::logError("Unexpected number of channels: %d", decoded.channels);
        setReason(reason, zr::formatText("%d channels per pixel are not supported (only 1 to 4)",
                                         decoded.channels));
        return;
    case DecodeStatus::tooLarge:
        zr::logError("Image too large to decode: %d x %d", decoded.width, decoded.height);
        setReason(reason, zr::formatText("image too large to decode: %d x %d (at most 1 GiB of "
                                         "samples)", decoded.width, decoded.height));
        return;
    }
}

// The file's metadata into metadata. A container whose metadata cannot be parsed keeps only the
// decoder's colour profile and gives no dictionary; the pixels still load.
void storeMetadata(Bytes bytes, const Codec& codec, ZrMetadataBlocks blocks, int width, int height,
                   ZrMetadata& metadata) {
    limitXmp(blocks);
    std::optional<ZrProperties> properties;
    if (!codec.containerMetadata || readContainerMetadata(bytes, blocks)) {
        properties = propertiesFromBlocks(blocks, width, height);
    } else {
        ZrMetadataBlocks profileOnly;
        profileOnly.icc = std::move(blocks.icc);
        profileOnly.colorCodes = blocks.colorCodes;
        profileOnly.xmpLeftOut = std::move(blocks.xmpLeftOut);
        blocks = std::move(profileOnly);
    }
    metadata.setProperties(properties ? &*properties : nullptr);
    metadata.setBlocks(std::move(blocks));
}

// The file and its codec; false, with the line and the reason, when there is none.
bool openSource(const std::string& path, ImageSource& source, std::string* reason,
                size_t limit = SIZE_MAX) {
    std::string why;
    if (!source.open(path, why, limit)) {
        zr::logError("Unable to create image source");
        setReason(reason, why);
        return false;
    }
    // Callers dereference codec() without a test, so a source lacking one must not get past this
    // point.
    if (!source.codec()) {
        zr::logError("Unable to create image source");
        setReason(reason, "not an image in a known format");
        return false;
    }
    return true;
}

}  // namespace

uint64_t sampleBytes(int width, int height, int channels, int bytesPerSample) {
    if (width <= 0 || height <= 0 || channels <= 0 || bytesPerSample <= 0) return 0;
    return uint64_t(width) * uint64_t(height) * uint64_t(channels) * uint64_t(bytesPerSample);
}

bool withinDecodeBudget(uint64_t bytes) { return bytes <= kZrMaxDecodeBytes; }

bool withinDecodeBudget(int width, int height, int channels, int bytesPerSample) {
    return withinDecodeBudget(sampleBytes(width, height, channels, bytesPerSample));
}

int loadOrientation(const Decoded& decoded, const ZrMetadata& metadata) {
    return decoded.oriented ? 1 : metadata.orientation();
}

bool decodeFile(const std::string& path, Layout layout, Decoded& decoded, ZrMetadata& metadata,
                std::string* reason, int maxSide) {
    ImageSource source;
    if (!openSource(path, source, reason)) return false;
    const Codec& codec = *source.codec();
    try {
        decoded = codec.decode(source.bytes(), layout, maxSide);
    } catch (const std::exception&) {
        decoded = Decoded{};
        decoded.status = DecodeStatus::noData;
    }
    if (decoded.status != DecodeStatus::ok) {
        reportFailure(decoded, codec, reason);
        return false;
    }
    storeDecodedMetadata(source.bytes(), codec, std::move(decoded.blocks), decoded.width, decoded.height,
                         metadata);
    return true;
}

void storeDecodedMetadata(Bytes bytes, const Codec& codec, ZrMetadataBlocks blocks, int width, int height,
                          ZrMetadata& metadata) {
    try {
        storeMetadata(bytes, codec, std::move(blocks), width, height, metadata);
    } catch (const std::exception&) {
        metadata.setProperties(nullptr);
    }
}

void reportDecodeFailure(DecodeStatus status, const Codec& codec, std::string* reason) {
    Decoded refused;
    refused.status = status;
    reportFailure(refused, codec, reason);
}

}  // namespace zr::io

bool decodeImageFile(const std::string& path, cv::Mat& image, ZrMetadata& metadata, std::string* reason) {
    int orientation = 1;
    return decodeImageFile(path, image, metadata, orientation, reason);
}

bool decodeImageFile(const std::string& path, cv::Mat& image, ZrMetadata& metadata, int& orientation,
                     std::string* reason) {
    zr::io::Decoded decoded;
    if (!zr::io::decodeFile(path, zr::io::Layout::file, decoded, metadata, reason)) return false;
    image = decoded.pixels;
    orientation = zr::io::loadOrientation(decoded, metadata);
    return true;
}

bool readImageInfo(const std::string& path, ZrImageInfo& info, ZrMetadata& metadata, std::string* reason) {
    using namespace zr::io;
    metadata.setProperties(nullptr);
    auto readHeaderOf = [](const ImageSource& source) {
        try {
            return source.codec()->readHeader(source.bytes());
        } catch (const std::exception&) {
            return Header{};
        }
    };
    // The start of a large JPEG holds all that is asked here: mostly its first 64 KiB, as in the
    // library's header reads, else kHeaderBytes. The rest is only read when the format keeps its
    // metadata anywhere, or the start was not enough. Each byte read is a page touched, and the
    // read is most of what a short command such as `tessel info` does.
    constexpr size_t kFirstHeaderBytes = size_t(64) << 10;
    ImageSource source;
    Header header;
    for (size_t limit = kFirstHeaderBytes;;) {
        if (!openSource(path, source, reason, limit)) return false;
        header = readHeaderOf(source);
        const bool metadataFirst = source.codec()->metadataBeforePixels;
        if (source.whole() || (header.ok && metadataFirst)) break;
        limit = metadataFirst && limit < kHeaderBytes ? kHeaderBytes : SIZE_MAX;
    }
    const Codec& codec = *source.codec();
    if (!header.unavailable.empty()) {
        reportUnavailable(header.unavailable, codec, reason);
        return false;
    }
    if (header.unsupportedBits) {
        Decoded refused;
        refused.status = DecodeStatus::bitsPerComponent;
        refused.bitsPerComponent = header.unsupportedBits;
        reportFailure(refused, codec, reason);
        return false;
    }
    if (!header.ok || header.width <= 0 || header.height <= 0) {
        zr::logError("Unable to get CGImage");
        setReason(reason, zr::formatText("not a readable %s file (truncated or corrupt)", codec.name));
        return false;
    }
    try {
        storeMetadata(source.bytes(), codec, std::move(header.blocks), header.width, header.height,
                      metadata);
    } catch (const std::exception&) {
        metadata.setProperties(nullptr);
    }
    info.format = codec.name;
    info.width = header.width;
    info.height = header.height;
    info.channels = header.channels;
    info.orientation = header.oriented ? 1 : metadata.orientation();
    const cv::Size capped = cappedLoadSize(header.width, header.height);
    const bool quarterTurn = info.orientation >= 5 && info.orientation <= 8;
    info.loadedWidth = quarterTurn ? capped.height : capped.width;
    info.loadedHeight = quarterTurn ? capped.width : capped.height;
    return true;
}

bool readImageMetadata(const std::string& path, ZrMetadata& metadata) {
    ZrImageInfo info;
    const bool read = readImageInfo(path, info, metadata);
    return read && metadata.properties() != nullptr;
}
