#pragma once

// The thumbnail helper: `tessel --thumbnail-helper`, a hidden subcommand started by the
// application (ThumbnailLoader), never by the user. Decoding runs here, under resource limits,
// so that a hostile photo can crash or exhaust this process only.
//
// Protocol, one line each way per photo, UTF-8:
//   request:  <flavor: normal | large> TAB <absolute path> LF
//   answer:   "ok" LF        the thumbnail is written in the freedesktop cache
//             "fail" LF      the photo cannot be decoded; a failure record is written
//   request:  "date" TAB <absolute path> LF
//   answer:   "date " <milliseconds since the epoch, or -1 without an EXIF date> LF
// The helper ends at the end of its input.
//
// Limits: the address space is capped at kHelperAddressSpace (or the smaller value of
// kHelperAddressSpaceVariable); each photo may use
// kHelperCpuSecondsPerPhoto seconds of CPU before the kernel ends the process.

#include <cstddef>

// 1.5 GiB: a 100-megapixel PNG decodes (samples and their BGRA copy beside the libraries), a
// 256-megapixel one, within the engine's own decode budget, does not; several helpers run at once.
inline constexpr size_t kHelperAddressSpace = size_t(3) << 29;
// A smaller address space in bytes, when set in the helper's environment.
inline constexpr const char* kHelperAddressSpaceVariable = "TESSEL_THUMBNAIL_HELPER_ADDRESS_SPACE";
inline constexpr long kHelperCpuSecondsPerPhoto = 20;
inline constexpr const char* kThumbnailHelperFlag = "--thumbnail-helper";

int runThumbnailHelper();
