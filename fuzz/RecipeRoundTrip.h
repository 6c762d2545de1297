#pragma once

// The property every recipe fuzzer checks: steps that parsed are checked against the registry,
// and their text form reads back to the same steps.

#include <cstdio>
#include <cstdlib>

#include "engine/api/ZrRecipe.h"

namespace fuzz {

inline void checkParsedSteps(const ZrRecipeParse& parsed) {
    if (!parsed.ok()) return;
    checkRecipeSteps(parsed.steps);
    const std::string text = serializeRecipe(parsed.steps);
    ZrRecipeParse again = parseRecipe(text);
    if (!again.ok() || again.steps != parsed.steps) {
        std::fprintf(stderr, "recipe text does not read back to its steps: %s\nerror: %s\n",
                     text.c_str(), again.error.c_str());
        std::abort();
    }
}

}  // namespace fuzz
