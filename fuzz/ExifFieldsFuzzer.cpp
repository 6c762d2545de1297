// Arbitrary bytes as the start of a photo whose capture time and orientation the photo grid reads
// (through the engine's segment walk over an open file, as a listing does), and as a bare EXIF
// block.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/ZrLog.h"
#include "engine/io/ZrExifFields.h"

namespace {

void checkFields(const ZrExifFields& fields) {
    if (fields.orientation < 1 || fields.orientation > 8) __builtin_trap();
    if (fields.dateTimeOriginal && fields.dateTimeOriginal->size() > 4096) __builtin_trap();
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
