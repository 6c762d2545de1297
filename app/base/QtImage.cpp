/*
 * Wraps engine pixels in a QImage without copying them; only four-channel images are accepted.
 */
#include "app/base/QtImage.h"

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
