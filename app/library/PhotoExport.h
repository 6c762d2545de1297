#pragma once

// Photos exported into a folder outside the library: one `tessel apply` per photo without
// filters, in the chosen format, quality, longest side and colours, each named after its photo
// ("DSCN0021.jpg", else "DSCN0021-2.jpg", ...). The rename that gives a result its name never
// replaces a file, so no export ever writes over another file or over a photo itself, even when
// the folder is the photo's own.

#include <vector>

#include <QString>

#include "app/library/Photo.h"
#include "app/library/PhotoBatchJob.h"

struct ExportSettings {
    QString format = QStringLiteral("jpg");  // "jpg", "png" or "heic"
    int longestSide = 0;                     // 0: the photo's own size
    int quality = 90;                        // JPEG and HEIC, 1..100
    bool toSrgb = false;                     // colours converted to sRGB and tagged so (the web)
    QString folder;

    // The last choices, kept in the settings ("export/..."); the folder defaults to the
    // desktop's pictures folder.
    static ExportSettings remembered();
    void remember() const;
};

std::vector<BatchTask> exportTasks(const std::vector<Photo>& photos, const ExportSettings& settings);
