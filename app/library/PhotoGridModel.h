#pragma once

// The grid's rows: the library's current collection, one row per photo, oldest first.
//
// Qt::DisplayRole and Qt::AccessibleTextRole give the file name (bytes that are not UTF-8 shown
// as U+FFFD); Qt::ToolTipRole and Qt::AccessibleDescriptionRole the name, the date and the size,
// and for a copy Tessel saved of an edit (it carries the edit's record) that it is one: EditedRole.
// Whether a photo is such a copy is read off the GUI thread, once per photo and content (the row
// changes when the answer comes). Qt::DecorationRole the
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
    enum Role { PathRole = Qt::UserRole + 1, FailedRole, EditedRole };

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
    // Whether the photo is a saved edit; false until known, the check asked for once.
    bool isEditedCopy(const Photo& photo) const;
    void editCheckDone(const QString& path, qint64 stamp, bool edited);
    QString details(const Photo& photo) const;

    PhotoLibrary& mLibrary;
    ThumbnailLoader& mThumbnails;
    std::vector<Photo> mPhotos;
    QHash<QString, int> mRows;
    struct EditCheck {
        qint64 stamp = 0;  // the content it was read from: modifiedNs and size
        qint64 size = 0;
        bool edited = false;
    };
    mutable QHash<QString, EditCheck> mEditChecks;
};
