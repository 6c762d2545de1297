#include "engine/io/ZrExifThumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "base/ZrRegularFile.h"
#include "engine/io/ZrCodec.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrExifBlock.h"
#include "engine/io/ZrExifFields.h"
#include "engine/io/ZrImageDecode.h"

namespace {

constexpr uint16_t kTagJpegInterchangeFormat = 0x0201;
constexpr uint16_t kTagJpegInterchangeFormatLength = 0x0202;
constexpr double kAspectTolerance = 0.01;
// Previews are a camera's small copies; one that claims more is refused before a byte of it is
// decoded, since its 64 KiB could announce a frame that takes hundreds of megabytes.
constexpr int kMaxPreviewSide = 4096;

// One side, predicted from the other by the photo's aspect, within 1 % or one pixel.
bool sideMatches(int side, double predicted) {
    return std::abs(side - predicted) <= std::max(1.0, kAspectTolerance * predicted);
}

bool sameAspect(int width, int height, int photoWidth, int photoHeight) {
    return sideMatches(height, double(width) * photoHeight / photoWidth) &&
           sideMatches(width, double(height) * photoWidth / photoHeight);
}

bool thumbnailFromHead(const zr::io::JpegHead& head, int maxSide, ZrThumbnail& thumbnail) {
    // A photo no larger than the thumbnail is its own best thumbnail.
    if (maxSide <= 0 || head.width <= 0 || head.height <= 0 || std::max(head.width, head.height) <= maxSide)
        return false;
    std::optional<ZrExifPreviewSpan> span = zrExifPreviewSpan(head.exif.data(), head.exif.size());
    if (!span) return false;
    const zr::io::Bytes bytes{head.exif.data() + span->offset, span->length};
    const zr::io::Codec* codec = zr::io::codecOf(bytes);
    if (!codec || std::string_view(codec->name) != "jpeg") return false;
    const zr::io::Header header = codec->readHeader(bytes);
    if (!header.ok || header.width <= 0 || header.height <= 0 || std::max(header.width, header.height) < maxSide ||
        std::max(header.width, header.height) > std::min(kMaxPreviewSide, std::max(head.width, head.height)) ||
        !sameAspect(header.width, header.height, head.width, head.height))
        return false;
    zr::io::Decoded decoded = codec->decode(bytes, zr::io::Layout::bgra, maxSide);
    if (decoded.status != zr::io::DecodeStatus::ok || decoded.pixels.empty() || decoded.pixels.channels() != 4)
        return false;
    try {
        // The photo's own reduced size, as the photo's decode would give it: a preview a pixel
        // off the photo's aspect is stretched by that pixel, not the grid's cell.
        cv::resize(decoded.pixels, thumbnail.bgra, cappedLoadSize(head.width, head.height, maxSide), 0, 0,
                   cv::INTER_AREA);
        const int orientation = zrExifFieldsFromTiff(head.exif.data(), head.exif.size()).orientation;
        zr::io::orientPixels(thumbnail.bgra, orientation);
        const bool turned = orientation >= 5;
        thumbnail.width = turned ? head.height : head.width;
        thumbnail.height = turned ? head.width : head.height;
        // A camera writes its preview in the colours of the photo (Adobe RGB when set so).
        ZrMetadataBlocks blocks;
        blocks.icc = head.icc;
        thumbnail.profile = photoProfile(blocks);
    } catch (const std::exception&) {
        thumbnail = {};
        return false;
    }
    return true;
}

}  // namespace

std::optional<ZrExifPreviewSpan> zrExifPreviewSpan(const uint8_t* tiff, size_t size) {
    zr::io::TiffReader reader(tiff, size);
    uint32_t ifd0 = 0, ifd1 = 0, offset = 0, length = 0;
    if (!reader.readHeader(ifd0) || !reader.nextIfd(ifd0, ifd1) ||
        !reader.integer(ifd1, kTagJpegInterchangeFormat, offset) ||
        !reader.integer(ifd1, kTagJpegInterchangeFormatLength, length))
        return std::nullopt;
    if (length == 0 || offset >= size || length > size - offset) return std::nullopt;
    return ZrExifPreviewSpan{offset, length};
}

bool zrExifThumbnailOf(const uint8_t* data, size_t size, int maxSide, ZrThumbnail& thumbnail) {
    zr::io::JpegHead head;
    return zr::io::jpegHeadOf(data, size, zr::io::JpegHeadExtent::exifAndFrame, head) &&
           thumbnailFromHead(head, maxSide, thumbnail);
}

bool loadExifThumbnail(const std::string& path, int maxSide, ZrThumbnail& thumbnail) {
    zr::RegularFile file;
    zr::io::JpegHead head;
    return file.open(path) && zr::io::readJpegHead(file.fd(), zr::io::JpegHeadExtent::exifAndFrame, head) &&
           thumbnailFromHead(head, maxSide, thumbnail);
}
