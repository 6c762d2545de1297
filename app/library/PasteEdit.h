#pragma once

// A copied edit pasted on photos: one `tessel apply` per photo with the edit written as a
// recipe, each result saved into the library's save folder under the name the editor's save
// gives (EditSaving.h: "DSCN0021-edit.JPG", then "-edit-2", ...), in the photo's own format when
// the encoders write it, else as JPEG (a HEIC that cannot be encoded is kept as "-edit.jpeg", as
// the editor keeps it), and recording the edit and its original as those saves do
// (ZrEditRecord.h).

#include <vector>

#include <QString>

#include "app/library/Photo.h"
#include "app/library/PhotoBatchJob.h"

// recipePath: the edit as a recipe file; saveFolder: where the results go.
std::vector<BatchTask> pasteTasks(const std::vector<Photo>& photos, const QString& recipePath, const QString& saveFolder);

// The extension (without its dot) a paste or export writes a photo of this name in by default:
// its own when the encoders write it, else "jpg".
QString writtenExtensionFor(const QString& fileName);
