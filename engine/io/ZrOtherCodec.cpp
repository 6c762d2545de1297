// TIFF, WebP and BMP through OpenCV's codecs, which deliver B, G, R(, A) order.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/io/ZrCodec.h"
#include "engine/io/ZrImageSource.h"

namespace zr::io {

// Decodes in OpenCV's own channel order, reduces to 8 bits, then reorders for the requested
// layout. Returns that set no status leave the one Decoded starts with.
Decoded decodeOther(Bytes bytes, Format format, Layout layout) {
    Decoded decoded;
    const OtherHeader header = readOtherHeader(bytes, format);
    if (!header.ok) return decoded;
    decoded.width = header.width;
    decoded.height = header.height;
    // Tested on the header's figures, before imdecode allocates anything for the pixels.
    if (!withinDecodeBudget(header.width, header.height, header.channels, header.bytesPerSample)) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }
    cv::Mat stored;
    try {
        // Wraps the bytes without copying them; the cast is there because cv::Mat takes a
        // non-const pointer, and imdecode just reads.
        const cv::Mat buffer(1, static_cast<int>(bytes.size), CV_8U, const_cast<uint8_t*>(bytes.data));
        // Unchanged: the stored depth and channels, and no orientation applied by OpenCV.
        stored = cv::imdecode(buffer, cv::IMREAD_UNCHANGED);
    } catch (const std::exception&) {
        return decoded;
    }
    if (stored.empty()) return decoded;
    decoded.width = stored.cols;
    decoded.height = stored.rows;
    const int depth = stored.depth();
    if (depth != CV_8U && depth != CV_16U) {
        decoded.status = DecodeStatus::bitsPerComponent;
        decoded.bitsPerComponent = stored.elemSize1() * 8;
        return decoded;
    }
    const int channels = stored.channels();
    if (channels < 1 || channels > 4) {
        decoded.status = DecodeStatus::channels;
        decoded.channels = channels;
        return decoded;
    }
    try {
        cv::Mat eight = stored;
        // 257 is 65535 / 255, so 65535 becomes 255 and 1000 (3.89) rounds to 4. 8-bit input skips
        // this, and eight then shares its pixels with stored.
        if (depth == CV_16U) stored.convertTo(eight, CV_8U, 1.0 / 257.0);
        cv::Mat& out = decoded.pixels;
        if (layout == Layout::bgra) {
            if (channels == 1) {
                cv::cvtColor(eight, out, cv::COLOR_GRAY2BGRA);
            } else if (channels == 2) {
                // The load takes the grey and drops the alpha.
                cv::Mat grey;
                cv::extractChannel(eight, grey, 0);
                cv::cvtColor(grey, out, cv::COLOR_GRAY2BGRA);
            } else if (channels == 3) {
                cv::cvtColor(eight, out, cv::COLOR_BGR2BGRA);
            } else {
                // Four channels are already B, G, R, A, so the pixels are shared, not copied.
                out = eight;
            }
        } else if (channels == 2) {
            // Grey, alpha as stored; alpha first in the file layout.
            out.create(eight.size(), CV_8UC2);
            // Pairs of source and target channel: 0 to 1, 1 to 0. Grey 200 with alpha 128 is
            // written as (128, 200). mixChannels does not allocate its output, hence the create()
            // before it.
            const int swap[] = {0, 1, 1, 0};
            cv::mixChannels(&eight, 1, &out, 1, swap, 2);
        } else if (channels == 3) {
            cv::cvtColor(eight, out, cv::COLOR_BGR2RGB);
        } else if (channels == 4) {
            cv::cvtColor(eight, out, cv::COLOR_BGRA2RGBA);
        } else {
            out = eight;
        }
        // Leaves the rows without gaps, so the result can be read as one block.
        if (!out.isContinuous()) out = out.clone();
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    // Channels describe the converted pixels (stored grey counts 4 in bgra), while
    // bitsPerComponent keeps the stored depth, 16 even though the samples are now 8-bit.
    decoded.channels = decoded.pixels.channels();
    decoded.bitsPerComponent = depth == CV_16U ? 16 : 8;
    decoded.status = DecodeStatus::ok;
    return decoded;
}

}  // namespace zr::io
