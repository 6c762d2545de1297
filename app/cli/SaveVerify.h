#pragma once

// --verify: the save check of one written file.

#include <string>

#include "engine/io/ZrMetadata.h"

namespace cli {

struct SaveVerdict {
    bool passed = false;
    std::string report;  // one line per check
};

// Checks the file at path, written from a buffer of width x height whose source had the
// metadata source (as the engine loaded it).
SaveVerdict verifySavedFile(const std::string& path, const ZrMetadata& source, int width,
                            int height);

}  // namespace cli
