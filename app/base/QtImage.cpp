#include "app/base/QtImage.h"

#include <QSysInfo>

#include "engine/io/ZrColorProfile.h"

namespace {

void releaseBytes(void* holder) { delete static_cast<std::shared_ptr<uint8_t[]>*>(holder); }

}  // namespace

QImage toQImage(const ZrImage& image) {
    if (!image.bytes || image.width <= 0 || image.height <= 0 || image.channels != 4) return {};
    // This extra reference keeps the pixels alive until Qt calls releaseBytes, which deletes it.
    auto* holder = new std::shared_ptr<uint8_t[]>(image.bytes);
    return QImage(image.bytes.get(), image.width, image.height, image.bytesPerRow(),
                  QImage::Format_ARGB32, releaseBytes, holder);
}

bool convertImageColors(QImage& image, const ZrPixelConversion& conversion) {
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) return false;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    for (int y = 0; y < image.height(); ++y)
        conversion.convert(image.scanLine(y), static_cast<size_t>(image.width()));
    return true;
}

bool convertImageColors(QImage& image, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
    ZrPixelConversion conversion;
    return conversion.open(from, to) && convertImageColors(image, conversion);
}
