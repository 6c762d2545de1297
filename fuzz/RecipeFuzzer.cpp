// Arbitrary text as an edit recipe (the JSON file given to `tessel apply`).

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ZrLog.h"
#include "fuzz/RecipeRoundTrip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zr::setLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::checkParsedSteps(parseRecipe(text));
    return 0;
}
