/*
 * Turns one photo file into a small upright picture together with the upright size of the
 * original. Data that starts like a JPEG is decoded already reduced and then turned by its EXIF
 * orientation; other data goes through the engine's loadOrientedImage, so no turning happens here
 * for it. Both paths end in the same final shrink and copy into a QImage. Every early return
 * leaves the image null and both sizes 0.
 */
#include "app/library/ThumbnailDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <QFile>

#include "app/library/JpegExif.h"
#include "engine/io/ZrImageIO.h"

namespace {

struct OrientationStep {
    bool transpose;
    int flipCode;  // cv::flip's code, or kNoFlip
};

// cv::flip takes any positive code as a left-right flip, so this value has to be tested for and
// must not reach it.
constexpr int kNoFlip = 2;

// EXIF orientations 1..8 as a transpose followed by a flip.
constexpr std::array<OrientationStep, 8> kOrientationSteps{{
    {false, kNoFlip},
    {false, 1},
    {false, -1},
    {false, 0},
    {true, kNoFlip},
    {true, 1},
    {true, -1},
    {true, 0},
}};

cv::Mat upright(cv::Mat bgra, int orientation) {
    // orientation must be 1 to 8, as it indexes the table directly. Orientation 6 picks entry 5, a
    // transpose and then a left-right flip, which together make a quarter turn clockwise.
    const OrientationStep& step = kOrientationSteps[size_t(orientation - 1)];
    if (step.transpose) cv::transpose(bgra, bgra);
    if (step.flipCode != kNoFlip) cv::flip(bgra, bgra, step.flipCode);
    return bgra;
}

cv::Mat fitted(const cv::Mat& bgra, int side) {
    int longer = std::max(bgra.cols, bgra.rows);
    if (longer <= side) return bgra;
    // With side 256, 500 x 375 gives a scale of 0.512 and a result of 256 x 192. The floor of 1
    // keeps a very narrow picture from rounding to zero pixels.
    double scale = double(side) / longer;
    cv::Size size(std::max(1, int(bgra.cols * scale + 0.5)), std::max(1, int(bgra.rows * scale + 0.5)));
    cv::Mat out;
    cv::resize(bgra, out, size, 0, 0, cv::INTER_AREA);
    return out;
}

QImage toImage(const cv::Mat& bgra) {
    QImage image(bgra.cols, bgra.rows, QImage::Format_ARGB32);
    // Copied row by row because the two buffers may pad their rows differently.
    for (int y = 0; y < bgra.rows; ++y) std::memcpy(image.scanLine(y), bgra.ptr(y), size_t(bgra.cols) * 4);
    return image;
}

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// The DCT-scaled decode: the smallest scaling factor whose result still has its longer side at
// least side pixels, refused beyond the decode budget.
bool decodeJpegScaled(const QByteArray& bytes, int side, cv::Mat& bgra, int& width, int& height) {
    std::unique_ptr<void, TjDeleter> handle(tjInitDecompress());
    if (!handle) return false;
    auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                            &colorspace) != 0 ||
        width <= 0 || height <= 0)
        return false;
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    // Full size is the starting candidate, so a photo already smaller than side is decoded
    // unreduced. For 800 x 600 and side 256, 3/8 gives 300 x 225 and wins, while 1/4 gives 200 and
    // is too small.
    int bestW = width;
    int bestH = height;
    for (int i = 0; i < count; ++i) {
        int w = TJSCALED(width, factors[i]);
        int h = TJSCALED(height, factors[i]);
        if (std::max(w, h) >= std::min(side, std::max(width, height)) &&
            size_t(w) * size_t(h) < size_t(bestW) * size_t(bestH)) {
            bestW = w;
            bestH = h;
        }
    }
    // The budget is held against the reduced size at 4 bytes a pixel, before the buffer is
    // allocated.
    if (size_t(bestW) * size_t(bestH) * 4 > kZrMaxDecodeBytes) return false;
    bgra.create(bestH, bestW, CV_8UC4);
    return tjDecompress2(handle.get(), data, static_cast<unsigned long>(bytes.size()), bgra.data, bestW, int(bgra.step),
                         bestH, TJPF_BGRA, TJFLAG_FASTDCT) == 0;
}

}  // namespace

ThumbnailImage decodeThumbnail(const QString& path, int side) {
    ThumbnailImage result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(kZrMaxFileBytes)) return result;
    // peek leaves the read position at the start, so readAll below still returns the whole file.
    QByteArray head = file.peek(kJpegExifHeadBytes);
    cv::Mat bgra;
    if (head.startsWith("\xFF\xD8\xFF")) {
        QByteArray bytes = file.readAll();
        int width = 0;
        int height = 0;
        if (!decodeJpegScaled(bytes, side, bgra, width, height)) return result;
        int orientation = readJpegExif(head).orientation;
        bgra = upright(bgra, orientation);
        // A transpose swaps the sides: a 4000 x 3000 photo with orientation 6 is reported as 3000
        // x 4000.
        bool turned = kOrientationSteps[size_t(orientation - 1)].transpose;
        result.width = turned ? height : width;
        result.height = turned ? width : height;
    } else {
        ZrMetadata metadata;
        if (!loadOrientedImage(QFile::encodeName(path).toStdString(), metadata, bgra) || bgra.empty()) return result;
        result.width = bgra.cols;
        result.height = bgra.rows;
    }
    result.image = toImage(fitted(bgra, side));
    return result;
}
