#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrAtomicFile.h"
#include "engine/io/ZrCodec.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrPropertyBlocks.h"

namespace {

void setReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

// ".jpg, .jpeg, .png or .heic", from the table.
std::string writtenExtensions() {
    std::vector<std::string> all;
    for (const ZrFileFormat& format : zrFileFormats())
        all.insert(all.end(), format.written.begin(), format.written.end());
    std::string text;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i > 0) text += i + 1 == all.size() ? " or " : ", ";
        text += all[i];
    }
    return text;
}

// An error of 0 means there is no system error to quote, so the fallback text is used.
std::string systemError(int error, const char* otherwise) {
    return error != 0 ? std::string(std::strerror(error)) : std::string(otherwise);
}

}  // namespace

// Stops at the first alpha below 255. Rows that cannot be served also give false, so the caller
// keeps the alpha channel and meets the failure in its own reads.
bool zr::io::isOpaque(ZrRowSource& source) {
    const ZrSize size = source.size();
    const int band = std::max(source.bandRows(), 1);
    for (int first = 0; first < size.height; first += band) {
        const int count = std::min(band, size.height - first);
        const uint8_t* alpha = source.rows(first, count);
        if (!alpha) return false;
        alpha += 3;
        // The band is walked as one run with no stride, which requires the source to serve packed
        // rows of 4 bytes a pixel.
        const size_t pixels = static_cast<size_t>(size.width) * static_cast<size_t>(count);
        for (size_t i = 0; i < pixels; ++i, alpha += 4)
            if (*alpha != 255) return false;
    }
    return true;
}

bool encodeImageFile(const cv::Mat& bgra, const ZrMetadata& metadata, const std::string& path,
                     const ZrEncodeOptions& options, std::string* reason) {
    ZrMatRows rows(bgra);
    return encodeImageRows(rows, metadata, path, options, reason);
}

namespace {

// The whole image gathered from its bands, reduced, and written as a buffer in memory.
bool encodeReduced(ZrRowSource& source, const ZrMetadata& metadata, const std::string& path,
                   const ZrEncodeOptions& options, std::string* reason) {
    const ZrSize size = source.size();
    cv::Mat whole(size.height, size.width, CV_8UC4);
    const int band = std::max(source.bandRows(), 1);
    for (int first = 0; first < size.height; first += band) {
        const int count = std::min(band, size.height - first);
        const uint8_t* rows = source.rows(first, count);
        if (!rows) {
            zr::logError("Unable to create CGImage");
            setReason(reason, "the image could not be read");
            return false;
        }
        std::memcpy(whole.ptr<uint8_t>(first), rows, static_cast<size_t>(size.width) * 4 * static_cast<size_t>(count));
    }
    cv::Mat reduced;
    cv::resize(whole, reduced, cappedLoadSize(size.width, size.height, options.longestSide), 0, 0, cv::INTER_AREA);
    whole.release();
    ZrMetadata written = metadata;
    written.setPixelSize(reduced.cols, reduced.rows);
    ZrEncodeOptions plain = options;
    plain.longestSide = 0;
    ZrMatRows rows(reduced);
    return encodeImageRows(rows, written, path, plain, reason);
}

// The source's rows converted to sRGB a band at a time, into a band of its own.
class SrgbRows final : public ZrRowSource {
public:
    SrgbRows(ZrRowSource& source, const ZrPixelConversion& conversion) : mSource(source), mConversion(conversion) {}
    ZrSize size() const override { return mSource.size(); }
    int bandRows() const override { return mSource.bandRows(); }
    const uint8_t* rows(int firstRow, int count) override {
        const uint8_t* rows = mSource.rows(firstRow, count);
        if (!rows) return nullptr;
        const size_t pixels = static_cast<size_t>(size().width) * static_cast<size_t>(count);
        mBand.assign(rows, rows + pixels * 4);
        mConversion.convert(mBand.data(), pixels);
        return mBand.data();
    }

private:
    ZrRowSource& mSource;
    const ZrPixelConversion& mConversion;
    std::vector<uint8_t> mBand;
};

// The image converted to sRGB and written with the sRGB profile in place of the photo's own
// description of its colours.
bool encodeInSrgb(ZrRowSource& source, const ZrMetadata& metadata, const std::string& path,
                  const ZrEncodeOptions& options, std::string* reason) {
    ZrPixelConversion conversion;
    std::string why;
    if (!conversion.open(photoProfile(metadata.blocks()), {}, &why)) {
        zr::logError("Unable to convert the colours to sRGB: %s", why.c_str());
        setReason(reason, why);
        return false;
    }
    ZrMetadata written = metadata;
    describeAsSrgb(written);
    ZrEncodeOptions plain = options;
    plain.toSrgb = false;
    SrgbRows rows(source, conversion);
    return encodeImageRows(rows, written, path, plain, reason);
}

}  // namespace

bool encodeImageRows(ZrRowSource& source, const ZrMetadata& metadata, const std::string& path,
                     const ZrEncodeOptions& options, std::string* reason) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    const zr::io::Codec* codec = zr::io::encoderFor(extension);
    if (!codec) {
        zr::logError("Unexpecter file extension %s", extension.c_str());
        setReason(reason, "the name must end in " + writtenExtensions());
        return false;
    }
    if (options.jpegQuality < 1 || options.jpegQuality > 100) {
        zr::logError("Unexpected JPEG quality %d", options.jpegQuality);
        setReason(reason, zr::formatText("JPEG quality %d is outside 1..100", options.jpegQuality));
        return false;
    }
    if (options.longestSide < 0) {
        setReason(reason, zr::formatText("a longest side of %d pixels is not possible", options.longestSide));
        return false;
    }
    if (options.toSrgb) return encodeInSrgb(source, metadata, path, options, reason);
    const ZrSize given = source.size();
    if (options.longestSide > 0 && std::max(given.width, given.height) > options.longestSide) {
        try {
            return encodeReduced(source, metadata, path, options, reason);
        } catch (const std::exception&) {
            zr::logError("Unable to get data");
            setReason(reason, "not enough memory to reduce the image");
            return false;
        }
    }
    ZrAtomicFile file;
    if (!file.open(path)) {
        zr::logError("Unable to create image destination");
        setReason(reason, systemError(file.error(), "cannot create a file in its folder"));
        return false;
    }
    const ZrSize size = source.size();
    if (size.width <= 0 || size.height <= 0) {
        zr::logError("Unable to create CGImage");
        setReason(reason, "there is no image to write");
        return false;
    }
    bool written = false;
    bool refused = false;
    auto check = [&](const std::string& temporary) {
        refused = options.checkBeforeReplacing && !options.checkBeforeReplacing(temporary, size);
        return !refused;
    };
    try {
        written = codec->encode(source, zr::io::blocksForWriting(metadata, codec->maxXmpBytes), options, file) && file.commit(check);
    } catch (const std::exception&) {
        written = false;
    }
    if (refused) {
        zr::logError("The save check failed");
        setReason(reason, "the save check failed");
    } else if (!written) {
        zr::logError("Unable to add CGImage to imageDestination");
        setReason(reason, systemError(file.error(), zr::formatText("the %s encoder failed", codec->name).c_str()));
    }
    return written;
}
