#pragma once

#include <vector>

#include <QList>

#include "app/library/Photo.h"

// The difference between two listings of one collection, in the order a view applies it: remove
// the `removed` rows (indexes into the old list), then insert the `inserted` rows (indexes into
// the new list, ascending), then refresh the `changed` rows (indexes into the new list).
//
// A photo whose capture time changed moves: it is removed and inserted.
struct LibraryChange {
    QList<int> removed;
    QList<int> inserted;
    QList<int> changed;

    bool empty() const { return removed.isEmpty() && inserted.isEmpty() && changed.isEmpty(); }
};

// Both lists ordered oldest first (Photo::operator<).
LibraryChange diffPhotos(const std::vector<Photo>& before, const std::vector<Photo>& after);
