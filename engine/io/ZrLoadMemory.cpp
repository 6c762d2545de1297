#include "engine/io/ZrLoadMemory.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "engine/io/ZrImageSource.h"
#include "engine/io/ZrPhotoRows.h"

namespace {

uint64_t fileBytes(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

}  // namespace

uint64_t zrLoadMemoryBytes(const std::string& path, int maxSide, ZrLoadUse use) {
    using namespace zr::io;
    if (use == ZrLoadUse::streamedSave) {
        // The encoder holds the bands it compresses at once and their output until it is written.
        if (const uint64_t rows = zrPhotoRowsBytes(path, maxSide)) return fileBytes(path) + rows;
    }
    ImageSource source;
    std::string reason;
    if (!source.open(path, reason, kHeaderBytes) || !source.codec()) return 0;
    Header header;
    try {
        header = source.codec()->readHeader(source.bytes());
        if (!header.ok && !source.whole() && source.open(path, reason) && source.codec())
            header = source.codec()->readHeader(source.bytes());
    } catch (const std::exception&) {
        return 0;
    }
    if (!header.ok || header.width <= 0 || header.height <= 0) return 0;
    const int channels = std::max(header.channels, 1);
    const cv::Size capped = cappedLoadSize(header.width, header.height, maxSide);
    const uint64_t loaded = sampleBytes(capped.width, capped.height, 4, 1);
    const bool reduced = std::max(header.width, header.height) > maxSide;
    uint64_t decode = 0;
    if (std::string_view(source.codec()->name) == "raw")
        // LibRaw's development holds the raw photosites (16 bits), its four-sample 16-bit working
        // image and the developed 8-bit RGB at once, whatever the cap.
        decode = sampleBytes(header.width, header.height, 1, 2) + sampleBytes(header.width, header.height, 4, 2) +
                 sampleBytes(header.width, header.height, 3, 1);
    else if (std::string_view(source.codec()->name) == "jpeg")
        // Decoded at the DCT scale that keeps the longer side at the cap or more: under twice
        // the cap on each side.
        decode = std::min(sampleBytes(header.width, header.height, 4, 1), 4 * loaded);
    else if (reduced)
        // The file layout, then its reduced copy, converted once reduced.
        decode = sampleBytes(header.width, header.height, channels, 1) +
                 sampleBytes(capped.width, capped.height, channels, 1);
    else
        decode = sampleBytes(header.width, header.height, channels, 1) + loaded;
    if (use == ZrLoadUse::streamedRender)
        if (const uint64_t rows = zrPhotoRowsBytes(path, maxSide, true)) return rows + 2 * loaded;
    return fileBytes(path) + decode + 2 * loaded;
}
