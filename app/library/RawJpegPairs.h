#pragma once

// A camera set to write raw and JPEG leaves two files of one shot side by side, IMG_0001.CR2 and
// IMG_0001.JPG. The grid shows them as one photo: the raw file, which is what opens for editing,
// marked as having its JPEG beside it; the JPEG is left out of the list (it stays on disk and in
// the index, and shows again on its own once the raw file is gone).
//
// A pair is a raw file (by the extensions of the codec table's raw row) and a JPEG (by the JPEG
// row's) in the same folder whose names match but for the extension, compared as written; the
// extensions without regard to case.

#include <vector>

#include "app/library/Photo.h"

// In place, keeping the order of what stays. Costs one pass when no raw file is listed.
void foldRawJpegPairs(std::vector<Photo>& photos);
// Whether folding would change the list; one pass when no raw file is listed.
bool hasRawJpegPairs(const std::vector<Photo>& photos);
