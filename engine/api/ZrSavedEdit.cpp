#include "engine/api/ZrSavedEdit.h"

ZrSavedEdit readSavedEdit(const std::string& path) {
    ZrEditRecordRead read = readEditRecord(path);
    if (!read.record) {
        ZrSavedEdit edit;
        edit.reason = read.reason;
        return edit;
    }
    return savedEditOf(*read.record);
}

ZrSavedEdit savedEditOf(const ZrEditRecord& record) {
    ZrSavedEdit edit;
    ZrRecipeParse parsed = parseRecipe(record.recipe);
    if (!parsed.ok()) {
        edit.reason = "the recorded recipe cannot be read: " + parsed.error;
        return edit;
    }
    if (std::string problem = resolveRecipeSteps(parsed.steps); !problem.empty()) {
        edit.reason = "the recorded recipe cannot be applied: " + problem;
        return edit;
    }
    edit.steps = std::move(parsed.steps);
    edit.origin = record.origin;
    return edit;
}
