#include "engine/io/ZrExifFields.h"

#include "engine/io/ZrExifBlock.h"

namespace {

constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagDateTimeOriginal = 0x9003;
constexpr size_t kDateLength = 19;

ZrExifFields fieldsOf(const zr::io::JpegHead& head) {
    return zrExifFieldsFromTiff(head.exif.data(), head.exif.size());
}

}  // namespace

ZrExifFields zrExifFieldsFromTiff(const uint8_t* data, size_t size) {
    ZrExifFields fields;
    zr::io::TiffReader tiff(data, size);
    uint32_t ifd0 = 0;
    if (!tiff.readHeader(ifd0)) return fields;
    uint32_t orientation = 0;
    if (tiff.integer(ifd0, kTagOrientation, orientation) && orientation >= 1 && orientation <= 8)
        fields.orientation = int(orientation);
    uint32_t exifIfd = 0;
    if (tiff.integer(ifd0, kTagExifIfd, exifIfd))
        fields.dateTimeOriginal = tiff.text(exifIfd, kTagDateTimeOriginal, kDateLength);
    return fields;
}

ZrExifFields zrJpegExifFields(const uint8_t* data, size_t size) {
    zr::io::JpegHead head;
    if (!zr::io::jpegHeadOf(data, size, zr::io::JpegHeadExtent::exif, head)) return {};
    return fieldsOf(head);
}

bool zrReadJpegExifFields(int fd, ZrExifFields& fields) {
    zr::io::JpegHead head;
    fields = {};
    if (!zr::io::readJpegHead(fd, zr::io::JpegHeadExtent::exif, head)) return false;
    fields = fieldsOf(head);
    return true;
}
