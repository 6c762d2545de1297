#pragma once

// --verify: the save check of one written file, made before the file takes its name, so that a
// file that fails it never replaces what the name held.

#include <functional>
#include <string>

#include "base/ZrSize.h"
#include "engine/io/ZrMetadata.h"

namespace cli {

struct SaveVerdict {
    bool checked = false;
    bool passed = false;
    std::string report;  // one line per check
};

// Checks the file at path, written from a buffer of width x height whose source had the
// metadata source (as the engine loaded it).
SaveVerdict verifySavedFile(const std::string& path, const ZrMetadata& source, int width,
                            int height);

// The check for ZrEncodeOptions::checkBeforeReplacing: the written temporary against source,
// which must outlive the save; the verdict goes to verdict. toSrgb: the save converts to sRGB,
// so the file is to carry the sRGB profile instead of the source's.
std::function<bool(const std::string& written, ZrSize size)> verifyBeforeReplacing(const ZrMetadata& source,
                                                                                    SaveVerdict& verdict,
                                                                                    bool toSrgb = false);

}  // namespace cli
