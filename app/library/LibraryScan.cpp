#include "app/library/LibraryScan.h"

#include <algorithm>

#include "app/library/LibraryReconcile.h"

LibraryScan scanLibrary(const QString& root, const QHash<QString, Photo>& previous, const QString& helperProgram) {
    std::vector<Photo> known(previous.begin(), previous.end());
    QHash<QString, Photo> listed = previous;
    std::atomic<bool> stop{false};
    ReconcileOutcome outcome =
        reconcileLibrary(root, {{QString(), true}}, known, helperProgram, stop, [&](IndexBatch&& batch, int, int) {
            for (const QString& id : batch.removed) listed.remove(id);
            for (auto& [from, photo] : batch.moved) {
                listed.remove(from);
                listed.insert(photo.id, photo);
            }
            for (IndexedPhoto& read : batch.read) listed.insert(read.photo.id, read.photo);
        });
    LibraryScan scan;
    scan.rootFound = outcome.rootFound;
    scan.folders = outcome.folders;
    if (!outcome.rootFound) return scan;
    scan.photos.assign(listed.begin(), listed.end());
    std::sort(scan.photos.begin(), scan.photos.end());
    return scan;
}
