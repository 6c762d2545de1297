#pragma once

// A camera set to write raw and JPEG leaves two files of one shot side by side, IMG_0001.CR2 and
// IMG_0001.JPG. The grid shows them as one photo: the raw file, which is what opens for editing,
// marked as having its JPEG beside it; the JPEG is left out of the list (it stays on disk and in
// the index, and shows again on its own once the raw file is gone).
//
// A pair is a raw file (by the extensions of the codec table's raw row) and a JPEG (by the JPEG
// row's) in the same folder whose names match but for the extension, compared as written; the
// extensions without regard to case.

#include <optional>
#include <vector>

#include "app/library/Photo.h"

// The list with each pair folded into its raw file, in the order of what stays; none when no pair
// is listed, which costs one pass over the names and no copy.
std::optional<std::vector<Photo>> foldedRawJpegPairs(const std::vector<Photo>& photos);
