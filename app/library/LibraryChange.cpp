#include "app/library/LibraryChange.h"

LibraryChange diffPhotos(const std::vector<Photo>& before, const std::vector<Photo>& after) {
    // A merge of the two ordered lists: a photo at the same place in both stays, everything
    // else is a removal from the old list or an insertion into the new one.
    LibraryChange change;
    size_t i = 0;
    size_t j = 0;
    while (i < before.size() || j < after.size()) {
        if (i < before.size() && j < after.size() && before[i].samePlace(after[j])) {
            if (!before[i].sameContent(after[j]) || before[i].withJpeg != after[j].withJpeg) change.changed << int(j);
            ++i;
            ++j;
        } else if (j == after.size() || (i < before.size() && before[i] < after[j])) {
            change.removed << int(i++);
        } else {
            change.inserted << int(j++);
        }
    }
    return change;
}
