#include <algorithm>
#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrImageDecode.h"
#include "engine/io/ZrImageIO.h"

namespace {

// The cap's target comes from the stored size: a DCT-scaled JPEG arrives rounded up from its
// exact fraction, and starting from that would put the shorter side one pixel off.
void capSize(cv::Mat& image, const zr::io::Decoded& decoded, int maxSide, int interpolation) {
    const cv::Size target = decoded.scaled ? cappedLoadSize(decoded.width, decoded.height, maxSide)
                                           : cappedLoadSize(image.cols, image.rows, maxSide);
    if (image.size() == target) return;
    cv::Mat resized;
    cv::resize(image, resized, target, 0, 0, interpolation);
    image = resized;
}

}  // namespace

// 5 and 7 take the shorter of the equal ways: a mirror followed by a quarter turn
// counter-clockwise is a plain transpose, and one followed by a quarter turn clockwise is a
// transpose and a half turn.
void zr::io::orientPixels(cv::Mat& image, int orientation) {
    cv::Mat turned;
    switch (orientation) {
    case 1:
        return;
    case 2:
        cv::flip(image, image, 1);
        return;
    case 3:
        cv::flip(image, image, -1);
        return;
    case 4:
        cv::flip(image, image, 0);
        return;
    case 5:
        cv::transpose(image, turned);
        break;
    case 6:
        cv::transpose(image, turned);
        cv::flip(turned, turned, 1);
        break;
    case 7:
        cv::transpose(image, turned);
        cv::flip(turned, turned, -1);
        break;
    case 8:
        cv::transpose(image, turned);
        cv::flip(turned, turned, 0);
        break;
    default:
        zr::logError("Unknown orientation %d", orientation);
        return;
    }
    image = turned;
}

cv::Size cappedLoadSize(int width, int height, int maxSide) {
    if (width <= maxSide && height <= maxSide) return cv::Size(width, height);
    const int64_t wide = width, high = height;
    cv::Size size = wide < high ? cv::Size(static_cast<int>(maxSide * wide / high), maxSide)
                                : cv::Size(maxSide, static_cast<int>(maxSide * high / wide));
    // A sliver thinner than 1/maxSide of its length keeps one pixel instead of vanishing.
    size.width = std::max(size.width, 1);
    size.height = std::max(size.height, 1);
    return size;
}

namespace {

// The decoder's file layout as the load's B, G, R, A, as the decoders give it themselves: grey
// into B, G and R; of two channels (alpha, then grey) the alpha kept.
cv::Mat toLoadLayout(const cv::Mat& file) {
    cv::Mat bgra;
    switch (file.channels()) {
    case 1:
        cv::cvtColor(file, bgra, cv::COLOR_GRAY2BGRA);
        break;
    case 2: {
        cv::Mat planes[2];
        cv::split(file, planes);
        const cv::Mat channels[4] = {planes[1], planes[1], planes[1], planes[0]};
        cv::merge(channels, 4, bgra);
        break;
    }
    case 3:
        cv::cvtColor(file, bgra, cv::COLOR_RGB2BGRA);
        break;
    default:
        cv::cvtColor(file, bgra, cv::COLOR_RGBA2BGRA);
        break;
    }
    return bgra;
}

// How a load reduces a photo larger than its cap.
struct Reduction {
    int maxSide;
    int interpolation;  // cv::resize's
    bool logged;        // the information line with both sizes
};

bool loadOriented(const std::string& path, ZrMetadata& metadata, cv::Mat& bgra,
                  const Reduction& reduction, std::string* reason, cv::Size* uprightStoredSize) {
    metadata.setProperties(nullptr);
    // Decoded straight into B, G, R, A: the channel step of the load is done by the decoder.
    zr::io::Decoded decoded;
    if (!zr::io::decodeFile(path, zr::io::Layout::bgra, decoded, metadata, reason,
                            reduction.maxSide))
        return false;
    cv::Mat image = decoded.pixels;
    if (image.empty() || image.rows == 0 || image.cols == 0) {
        if (reason) *reason = "the image is empty";
        return false;
    }
    try {
        capSize(image, decoded, reduction.maxSide, reduction.interpolation);
        // The full-size decode goes before the reduced copy is converted.
        decoded.pixels.release();
        if (decoded.fileLayout) image = toLoadLayout(image);
        const int orientation = zr::io::loadOrientation(decoded, metadata);
        zr::io::orientPixels(image, orientation);
        // The stored size, turned upright as the pixels were.
        const bool turned = orientation >= 5 && orientation <= 8 && !decoded.oriented;
        const cv::Size stored = turned ? cv::Size(decoded.height, decoded.width)
                                       : cv::Size(decoded.width, decoded.height);
        if (uprightStoredSize) *uprightStoredSize = stored;
        if (reduction.logged && std::max(decoded.width, decoded.height) > reduction.maxSide)
            zr::logInfo("Reduced from %d x %d to %d x %d: the longer side is capped at %d pixels",
                        stored.width, stored.height, image.cols, image.rows, reduction.maxSide);
    } catch (const std::exception&) {
        zr::logError("Unable to get data");
        if (reason) *reason = "not enough memory to load the image";
        return false;
    }
    bgra = image;
    return true;
}

}  // namespace

bool loadOrientedImage(const std::string& path, ZrMetadata& metadata, cv::Mat& bgra, int maxSide,
                       std::string* reason) {
    return loadOriented(path, metadata, bgra, {maxSide, cv::INTER_LINEAR, true}, reason, nullptr);
}

bool loadOrientedThumbnail(const std::string& path, int maxSide, ZrThumbnail& thumbnail,
                           std::string* reason) {
    ZrMetadata metadata;
    cv::Size stored;
    if (!loadOriented(path, metadata, thumbnail.bgra, {maxSide, cv::INTER_AREA, false}, reason,
                      &stored))
        return false;
    thumbnail.width = stored.width;
    thumbnail.height = stored.height;
    thumbnail.profile = photoProfile(metadata.blocks());
    return true;
}

float zr::io::luminanceOfMeans(const cv::Scalar& means) {
    const double luminance = static_cast<double>(0.2126f) * means[2] +
                             static_cast<double>(0.7152f) * means[1] + 0.0722 * means[0];
    return std::clamp(static_cast<float>(luminance) / 255.f, 0.f, 1.f);
}

float meanLuminance(const cv::Mat& bgra) {
    if (bgra.empty()) return 0.f;
    return zr::io::luminanceOfMeans(cv::mean(bgra));
}
