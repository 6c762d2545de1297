#pragma once

// What an edit starts from besides the photo: the original that its saves are recorded against
// (the library photo it was opened from) and, when it continues an earlier edit, the filters it
// begins with.

#include <optional>
#include <vector>

#include "engine/api/ZrRecipe.h"
#include "engine/io/ZrEditRecord.h"

struct EditStart {
    // None: the photo is no library photo and saves record no edit.
    std::optional<ZrEditOrigin> origin;
    // Pushed once the photo has loaded, one undoable filter each.
    std::vector<ZrRecipeStep> steps;
};
