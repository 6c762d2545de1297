// Arbitrary bytes straight to the camera raw codec, past the detection that would turn most of
// them away: LibRaw's open, its header sizes, unpack and development as the codec calls them, in
// both layouts the load asks for. Whatever comes back must be a well-formed decode within the
// budget.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/ZrLog.h"
#include "engine/io/ZrCodec.h"

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_raw: %s\n", what);
    std::abort();
}

const zr::io::Codec& rawCodec() {
    static const zr::io::Codec* codec = [] {
        for (const zr::io::Codec& row : zr::io::codecs())
            if (std::string_view(row.name) == "raw") return &row;
        return static_cast<const zr::io::Codec*>(nullptr);
    }();
    check(codec != nullptr, "no raw row in the codec table");
    return *codec;
}

void checkDecoded(const zr::io::Decoded& decoded, zr::io::Layout layout, int maxSide) {
    if (decoded.status != zr::io::DecodeStatus::ok) {
        check(decoded.pixels.empty(), "a failed decode kept pixels");
        return;
    }
    check(!decoded.pixels.empty(), "a decode that succeeded gave no pixels");
    if (decoded.scaled) {
        // A reduced copy (the camera's preview, a half-size development) still covers the cap.
        check(layout == zr::io::Layout::bgra, "a reduced copy for a decode that may not reduce");
        check(std::max(decoded.pixels.cols, decoded.pixels.rows) >= maxSide, "a reduced copy below the cap");
        check(decoded.pixels.cols <= decoded.width && decoded.pixels.rows <= decoded.height,
              "a reduced copy larger than the photo");
    } else {
        check(decoded.pixels.cols == decoded.width && decoded.pixels.rows == decoded.height,
              "the pixels are not of the decoded size");
    }
    check(decoded.pixels.isContinuous(), "the pixels have gaps between rows");
    const int channels = decoded.pixels.channels();
    check(channels == (layout == zr::io::Layout::bgra && !decoded.fileLayout ? 4 : 3), "unexpected channels");
    check(zr::io::withinDecodeBudget(decoded.pixels.total() * decoded.pixels.elemSize()), "pixels over the budget");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zr::setLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const zr::io::Codec& codec = rawCodec();
    const zr::io::Bytes bytes{data, size};
    codec.sniff(bytes);
    const zr::io::Header header = codec.readHeader(bytes);
    // The small layout reduction of the load and the direct one, alternating by input.
    const zr::io::Layout layout = (size % 2) ? zr::io::Layout::bgra : zr::io::Layout::file;
    const int maxSide = (size % 3) ? 8192 : 16;
    const zr::io::Decoded decoded = codec.decode(bytes, layout, maxSide);
    checkDecoded(decoded, layout, maxSide);
    if (decoded.status == zr::io::DecodeStatus::ok && header.ok)
        check(header.width == decoded.width && header.height == decoded.height,
              "the header and the decode disagree on the size");
    return 0;
}
