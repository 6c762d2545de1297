#include "app/library/EditClipboard.h"

#include <algorithm>

#include <QCoreApplication>

#include "app/library/FileNames.h"
#include "engine/api/ZrSavedEdit.h"

EditCopy copyEditOf(const QString& photoPath, const QString& shownName) {
    ZrSavedEdit saved = readSavedEdit(encodeFileName(photoPath).toStdString());
    if (!saved.ok() || saved.steps.empty()) return {std::nullopt, qtTrId("msg_copy_no_edit").arg(shownName)};
    return {CopiedEdit{std::move(saved.steps), shownName}, {}};
}

bool isFramingStep(const ZrRecipeStep& step) {
    return step.filter == "crop" || step.filter == "freeRot";
}

bool hasFramingSteps(const std::vector<ZrRecipeStep>& steps) {
    return std::any_of(steps.begin(), steps.end(), isFramingStep);
}

std::vector<ZrRecipeStep> stepsToPaste(const std::vector<ZrRecipeStep>& steps, bool includeCrop) {
    std::vector<ZrRecipeStep> pasted;
    for (const ZrRecipeStep& step : steps)
        if (includeCrop || !isFramingStep(step)) pasted.push_back(step);
    return pasted;
}
