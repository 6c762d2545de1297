#include "app/cli/SaveVerify.h"

#include "engine/io/ZrSaveCheck.h"

namespace cli {

SaveVerdict verifySavedFile(const std::string& path, const ZrMetadata& source, int width,
                            int height) {
    ZrSaveCheckReport report = checkSavedImage(path, source, width, height);
    return {true, report.passed(), report.text()};
}

std::function<bool(const std::string& written, ZrSize size)> verifyBeforeReplacing(const ZrMetadata& source,
                                                                                    SaveVerdict& verdict) {
    return [&source, &verdict](const std::string& written, ZrSize size) {
        verdict = verifySavedFile(written, source, size.width, size.height);
        return verdict.passed;
    };
}

}  // namespace cli
