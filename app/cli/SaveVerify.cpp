#include "app/cli/SaveVerify.h"

#include <memory>

#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrSaveCheck.h"

namespace cli {

SaveVerdict verifySavedFile(const std::string& path, const ZrMetadata& source, int width,
                            int height) {
    ZrSaveCheckReport report = checkSavedImage(path, source, width, height);
    return {true, report.passed(), report.text()};
}

std::function<bool(const std::string& written, ZrSize size)> verifyBeforeReplacing(const ZrMetadata& source,
                                                                                    SaveVerdict& verdict,
                                                                                    bool toSrgb) {
    if (toSrgb) {
        auto expected = std::make_shared<ZrMetadata>(source);
        describeAsSrgb(*expected);
        return [expected, &verdict](const std::string& written, ZrSize size) {
            verdict = verifySavedFile(written, *expected, size.width, size.height);
            return verdict.passed;
        };
    }
    return [&source, &verdict](const std::string& written, ZrSize size) {
        verdict = verifySavedFile(written, source, size.width, size.height);
        return verdict.passed;
    };
}

}  // namespace cli
