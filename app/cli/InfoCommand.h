#pragma once

#include <string>

#include "app/cli/CommandLine.h"

namespace cli {

// `tessel info FILE`: from the file's header and metadata alone (no pixel is decoded, so any
// size is fast), its format, stored pixel size and channel count as decoded, the orientation
// the load applies to those pixels (the EXIF one, or 1 where the decoder delivers them upright,
// as for HEIF), the upright size that orientation gives, the size the load produces (capped at
// 8192, then upright), and its property dictionary, as one JSON object on standard output with
// json; otherwise a summary to read: size, orientation, camera, lens, date, exposure, position in
// decimal degrees and the colour profile's name, one labelled line each, what the file has.
int runInfo(const std::string& path, bool json, const Console& console);

}  // namespace cli
