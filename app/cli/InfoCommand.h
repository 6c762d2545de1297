#pragma once

#include <string>

#include "app/cli/CommandLine.h"

namespace cli {

// `tessel info FILE`: the file's pixel size and channel count as decoded, the orientation the
// load applies to those pixels (the EXIF one, or 1 where the decoder delivers them upright, as
// for HEIF), the upright size that orientation gives, and its property dictionary, as one JSON
// object on standard output.
int runInfo(const std::string& path, const Console& console);

}  // namespace cli
