#pragma once

// The edit a saved photo records (ZrEditRecord.h), read back as a recipe that can be pushed as
// it is: parsed, and every step checked against the registry with names turned into ids. A
// damaged or hostile record (bad JSON, an unknown filter, values out of range, too long) is a
// failure with its reason, never a partial edit.
//
//   ZrSavedEdit edit = readSavedEdit(path);
//   if (edit.ok()) for (const ZrRecipeStep& step : edit.steps) engine.push(step.filter, step.args);

#include <string>
#include <vector>

#include "engine/api/ZrRecipe.h"
#include "engine/io/ZrEditRecord.h"

struct ZrSavedEdit {
    std::vector<ZrRecipeStep> steps;
    ZrEditOrigin origin;
    std::string reason;  // empty on success
    bool ok() const { return reason.empty(); }
};

ZrSavedEdit readSavedEdit(const std::string& path);
// The same for a record already read.
ZrSavedEdit savedEditOf(const ZrEditRecord& record);
