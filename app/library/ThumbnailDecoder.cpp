#include "app/library/ThumbnailDecoder.h"

#include <cstring>

#include "base/ZrRegularFile.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrExifThumbnail.h"
#include "engine/io/ZrImageIO.h"

namespace {

// Whether the file can be read at all, judged before the decoder sees it: a missing file, one
// the user may not read, a FIFO or a device are no reason to record the photo as broken.
bool readable(const QByteArray& path) {
    return zr::RegularFile().open(path.constData());
}

QImage toImage(const cv::Mat& bgra) {
    QImage image(bgra.cols, bgra.rows, QImage::Format_ARGB32);
    // Copied row by row because the two buffers may pad their rows differently.
    for (int y = 0; y < bgra.rows; ++y) std::memcpy(image.scanLine(y), bgra.ptr(y), size_t(bgra.cols) * 4);
    return image;
}

}  // namespace

ThumbnailImage decodeThumbnail(const QByteArray& path, int side) {
    ThumbnailImage result;
    if (!readable(path)) return result;
    ZrThumbnail thumbnail;
    const std::string file = path.toStdString();
    if (!loadExifThumbnail(file, side, thumbnail) && !loadOrientedThumbnail(file, side, thumbnail)) {
        // The file may have gone or changed its mode between the two looks.
        if (readable(path)) result.outcome = ThumbnailImage::Outcome::undecodable;
        return result;
    }
    // The cache holds sRGB, as every reader of it expects.
    if (!thumbnail.profile.empty()) convertPixels(thumbnail.bgra, thumbnail.profile, {});
    result.outcome = ThumbnailImage::Outcome::made;
    result.image = toImage(thumbnail.bgra);
    result.width = thumbnail.width;
    result.height = thumbnail.height;
    return result;
}
