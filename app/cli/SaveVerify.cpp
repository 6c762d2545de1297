/*
 * Runs the engine's save check on a written file and reduces its report to verdict and text.
 */
#include "app/cli/SaveVerify.h"

#include "engine/io/ZrSaveCheck.h"

namespace cli {

SaveVerdict verifySavedFile(const std::string& path, const ZrMetadata& source, int width,
                            int height) {
    ZrSaveCheckReport report = checkSavedImage(path, source, width, height);
    return {report.passed(), report.text()};
}

}  // namespace cli
