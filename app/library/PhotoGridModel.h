#pragma once

// The grid's rows: the library's current collection, one row per photo, oldest first.
//
// Qt::DisplayRole and Qt::AccessibleTextRole give the file name (bytes that are not UTF-8 shown
// as U+FFFD); Qt::DecorationRole the
// thumbnail when it is in memory (asking the loader for it otherwise: `urgent`, since only
// visible cells are painted). A thumbnail that arrives is matched to its row by the photo's path
// at that moment, so a late image never lands in a row that shows another photo now. A photo
// rewritten in place is a changed row: its cell asks for the thumbnail of the new mtime.

#include <QAbstractListModel>
#include <QHash>

#include "app/library/LibraryChange.h"
#include "app/library/Photo.h"

class PhotoLibrary;
class ThumbnailLoader;

class PhotoGridModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { PathRole = Qt::UserRole + 1, FailedRole };

    PhotoGridModel(PhotoLibrary& library, ThumbnailLoader& thumbnails, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const Photo* photoAt(int row) const;
    int rowOf(const QString& path) const;

    // Takes the library's current collection whole (after a change of album).
    void reload();
    // Applies one batch of the library's changes row by row.
    void apply(const LibraryChange& change);

private:
    void thumbnailReady(const QString& path);
    void reindex();

    PhotoLibrary& mLibrary;
    ThumbnailLoader& mThumbnails;
    std::vector<Photo> mPhotos;
    QHash<QString, int> mRows;
};
