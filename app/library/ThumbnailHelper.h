#pragma once

// The thumbnail helper: `tessel --thumbnail-helper`, a hidden subcommand started by the
// application (ThumbnailLoader, and the capture dates' reader), never by the user. Decoding runs
// here, under resource limits, so that a hostile photo can crash or exhaust this process only.
//
// Protocol. A request is a record ended by NUL, the one byte no path holds, so that a name with
// a newline or bytes that are not UTF-8 passes whole; the path is the file system's bytes
// (encodeFileName). Answers are one line each:
//   request:  <flavor: normal | large | x-large | xx-large> TAB <absolute path> NUL
//   answer:   "ok" LF          the thumbnail is written in the freedesktop cache
//             "fail" LF        the decoder refused the photo (a failure record is written), or
//                              the cache cannot be written
//             "unreadable" LF  the file cannot be read now (gone, no permission, not a regular
//                              file): not the photo's fault, and no record
//   request:  "date" TAB <absolute path> NUL
//   answer:   "date " <milliseconds since the epoch, or -1 without an EXIF date> LF
// thumbnailHelperRequest builds a request. The helper ends at the end of its input.
//
// Limits: the address space is capped at kHelperAddressSpace (or the smaller value of
// kHelperAddressSpaceVariable); each photo may use
// kHelperCpuSecondsPerPhoto seconds of CPU before the kernel ends the process.

#include <cstddef>

// Declared only: the launcher includes this header and links no Qt.
class QByteArray;

// 1.5 GiB: a 100-megapixel PNG decodes (samples and their BGRA copy beside the libraries), a
// 256-megapixel one, within the engine's own decode budget, does not; several helpers run at once.
inline constexpr size_t kHelperAddressSpace = size_t(3) << 29;
// A smaller address space in bytes, when set in the helper's environment.
inline constexpr const char* kHelperAddressSpaceVariable = "TESSEL_THUMBNAIL_HELPER_ADDRESS_SPACE";
inline constexpr long kHelperCpuSecondsPerPhoto = 20;
inline constexpr const char* kThumbnailHelperFlag = "--thumbnail-helper";

// kind: a flavour's name (flavorName) or "date"; nativePath: the file system's bytes of an
// absolute path.
QByteArray thumbnailHelperRequest(const char* kind, const QByteArray& nativePath);

int runThumbnailHelper();
