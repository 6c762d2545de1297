// Arbitrary bytes as the start of a photo whose capture time and orientation the photo grid reads
// (through the engine's segment walk over an open file, as a listing does), as a bare EXIF
// block, and as a photo whose EXIF preview the thumbnail helper may decode instead of it.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "base/ZrLog.h"
#include "engine/io/ZrExifFields.h"
#include "engine/io/ZrExifThumbnail.h"

namespace {

void checkFields(const ZrExifFields& fields) {
    if (fields.orientation < 1 || fields.orientation > 8) __builtin_trap();
    if (fields.dateTimeOriginal && fields.dateTimeOriginal->size() > 4096) __builtin_trap();
}

// A preview that stands in for the photo is within the cache's size and the segment's bounds.
void checkPreview(const uint8_t* data, size_t size) {
    if (const std::optional<ZrExifPreviewSpan> span = zrExifPreviewSpan(data, size))
        if (span->offset > size || span->length > size - span->offset) __builtin_trap();
    for (int side : {128, 256}) {
        ZrThumbnail thumbnail;
        if (!zrExifThumbnailOf(data, size, side, thumbnail)) continue;
        if (thumbnail.bgra.empty() || std::max(thumbnail.bgra.cols, thumbnail.bgra.rows) > side) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zr::setLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkFields(zrExifFieldsFromTiff(data, size));
    const ZrExifFields inMemory = zrJpegExifFields(data, size);
    checkFields(inMemory);
    checkPreview(data, size);
    // The grid's way: an open file, read with pread.
    static const int fd = memfd_create("photo", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    ZrExifFields fromFile;
    if (zrReadJpegExifFields(fd, fromFile)) {
        checkFields(fromFile);
        // The whole file is at hand in both: the two readers agree.
        if (fromFile.orientation != inMemory.orientation || fromFile.dateTimeOriginal != inMemory.dateTimeOriginal)
            __builtin_trap();
    }
    return 0;
}
