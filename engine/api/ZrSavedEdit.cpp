/*
 * Turns the edit record of a photo into checked steps in three stages, read, parse and resolve; a
 * stage that fails returns at once with only the reason set.
 */
#include "engine/api/ZrSavedEdit.h"

ZrSavedEdit readSavedEdit(const std::string& path) {
    ZrSavedEdit edit;
    ZrEditRecordRead read = readEditRecord(path);
    if (!read.record) {
        edit.reason = read.reason;
        return edit;
    }
    ZrRecipeParse parsed = parseRecipe(read.record->recipe);
    if (!parsed.ok()) {
        edit.reason = "the recorded recipe cannot be read: " + parsed.error;
        return edit;
    }
    if (std::string problem = resolveRecipeSteps(parsed.steps); !problem.empty()) {
        edit.reason = "the recorded recipe cannot be applied: " + problem;
        return edit;
    }
    // Reached only once every step has resolved, so a failure leaves steps empty.
    edit.steps = std::move(parsed.steps);
    edit.origin = read.record->origin;
    return edit;
}
