#pragma once

// The edit copied from one photo (Ctrl+C in the grid) to paste on others: the filters that a
// photo Tessel saved records (ZrEditRecord.h). A photo that records none, or whose record is
// damaged, has nothing to copy.
//
// Pasting leaves out the frame unless asked: "crop" and "freeRot" (the straightening, which
// crops to the largest upright rectangle) cut the picture to one photo's composition, while
// every other filter, the quarter turns and flips included, means the same on any photo.

#include <optional>
#include <vector>

#include <QString>

#include "engine/api/ZrRecipe.h"

struct CopiedEdit {
    std::vector<ZrRecipeStep> steps;
    QString sourceName;  // the photo it was copied from, as shown
};

struct EditCopy {
    std::optional<CopiedEdit> edit;
    QString failure;  // for the user, when there is no edit
};

// Reads the edit photoPath records; shownName names it in the copy and the failure.
EditCopy copyEditOf(const QString& photoPath, const QString& shownName);

// Whether the step frames the picture: left out of a paste unless the crop is included.
bool isFramingStep(const ZrRecipeStep& step);
bool hasFramingSteps(const std::vector<ZrRecipeStep>& steps);
// The steps a paste pushes, in their order.
std::vector<ZrRecipeStep> stepsToPaste(const std::vector<ZrRecipeStep>& steps, bool includeCrop);
