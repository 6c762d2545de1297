#pragma once

// A photo that Tessel saved records the edit that made it (ZrEditRecord.h). Opening it again can
// continue that edit on the original, with every filter back on the stack, while the original is
// still in the library with the content it had: another file at its path, a damaged or hostile
// record, or an edit that no longer applies means there is nothing to continue, and the photo
// opens as any other.

#include <optional>

#include <QString>

#include "app/edit/EditStart.h"

struct ContinuableEdit {
    QString originalPath;  // absolute, inside the library
    EditStart start;       // the recorded origin and steps
};

// The edit photoPath records, when it can be continued in the library at libraryRoot.
std::optional<ContinuableEdit> findContinuableEdit(const QString& libraryRoot, const QString& photoPath);
