#pragma once

// What an edit starts from besides the photo: the original that its saves are recorded against
// (the library photo it was opened from) and, when it continues an earlier edit, the filters it
// begins with.

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "app/base/EditingFolder.h"
#include "engine/api/ZrRecipe.h"
#include "engine/io/ZrEditRecord.h"

struct EditStart {
    // None: the photo is no library photo and saves record no edit.
    std::optional<ZrEditOrigin> origin;
    // Pushed once the photo has loaded, one undoable filter each.
    std::vector<ZrRecipeStep> steps;
    // The window's own folder that holds the input copy; kept while the edit is open, and gone,
    // with the copy, once the last holder lets it go. None: the input is no copy made for it.
    std::shared_ptr<const EditingFolder> inputFolder = nullptr;

    // The name its saves are named after: the library original's (the one a continued edit was
    // made of, too), else that of the input file itself.
    QString originalFileName(const QString& input) const {
        QString name = origin ? QString::fromStdString(origin->original).section('/', -1) : QString();
        return name.isEmpty() ? input.section('/', -1) : name;
    }
};
