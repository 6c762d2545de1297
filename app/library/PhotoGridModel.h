#pragma once

// The grid's rows: the photos of the library's current collection that match the search, one row
// per photo, by capture date (oldest first) or by file name; grouped by day, each day's photos
// follow a header row with the date (HeaderRole; not selectable, no photo).
//
// Qt::DisplayRole and Qt::AccessibleTextRole give the file name (bytes that are not UTF-8 shown
// as U+FFFD); Qt::ToolTipRole and Qt::AccessibleDescriptionRole the name, the date, the size and
// the rating, and for a copy Tessel saved of an edit (it carries the edit's record) that it is
// one: EditedRole. Whether a photo is such a copy, and its rating (RatingSidecar.h: RatingRole,
// kRejected for a rejected photo), are read off the GUI thread, once per photo and content (the
// row changes when the answer comes). Qt::DecorationRole the
// thumbnail when it is in memory (asking the loader for it otherwise: `urgent`, since only
// visible cells are painted). A thumbnail that arrives is matched to its row by the photo's path
// at that moment, so a late image never lands in a row that shows another photo now. A photo
// rewritten in place is a changed row: its cell asks for the thumbnail of the new mtime.
//
// The library's change batches are applied row by row in the grid's own order: a photo that goes
// is found by its sort key, one that comes is placed by it (and left out when the search does not
// match it), so the rows the view keeps (selection, current photo) stay on their photos.

#include <vector>

#include <QAbstractListModel>
#include <QHash>

#include "app/library/LibraryChange.h"
#include "app/library/Photo.h"

class PhotoLibrary;
class ThumbnailLoader;

enum class GridSort { date, name };

class PhotoGridModel : public QAbstractListModel {
    Q_OBJECT

public:
    // RawJpegRole: a raw file shown with its camera JPEG (RawJpegPairs.h).
    enum Role { PathRole = Qt::UserRole + 1, FailedRole, EditedRole, RatingRole, HeaderRole, RawJpegRole };

    PhotoGridModel(PhotoLibrary& library, ThumbnailLoader& thumbnails, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The photo of the view's row; none for a day's header.
    const Photo* photoAt(int row) const;
    int rowOf(const QString& path) const;

    // Takes the library's current collection whole (after a change of album).
    void reload();
    // Applies one batch of the library's changes row by row.
    void apply(const LibraryChange& change);

    // Each of these lays the rows out anew.
    void setSort(GridSort sort);
    GridSort sort() const { return mSort; }
    void setGroupByDay(bool group);
    bool groupsByDay() const { return mGroupByDay; }
    // Photos whose file name holds the text, in any case; empty shows all.
    void setFilter(const QString& text);
    const QString& filter() const { return mFilter; }

    // The rating the grid shows for the photo, as read or last written; kUnrated until known.
    int rating(const Photo& photo) const;
    // A rating just written to the photo's sidecar (or that failed to be: the one still there).
    void setKnownRating(const QString& path, int rating);

private:
    struct Row {
        Photo photo;
        QString nameKey;     // the file name case-folded: the name order and the search
        qint64 day = 0;      // the capture day (Julian day, local time), once the grid was grouped
        bool header = false;
    };

    Row makeRow(const Photo& photo) const;
    Row makeHeader(qint64 day) const;
    bool accepts(const Row& row) const;
    bool before(const Row& a, const Row& b) const;
    // Where the row is or would go in mRowsInOrder.
    size_t lowerBound(const Row& row) const;
    void removeRowAt(int row);
    void insertRow(Row row);
    // The rows of mAll: filtered, sorted and grouped, inside a model reset.
    void rebuild();
    void thumbnailReady(const QString& path);
    void reindex();
    // Whether the photo is a saved edit; false until known, the check asked for once.
    bool isEditedCopy(const Photo& photo) const;
    void editCheckDone(const QString& path, qint64 stamp, bool edited);
    void ratingRead(const QString& path, int rating);
    QString details(const Photo& photo) const;

    PhotoLibrary& mLibrary;
    ThumbnailLoader& mThumbnails;
    // The collection in the library's order, as the next change batch's indexes count it, each
    // photo with its keys.
    std::vector<Row> mAll;
    std::vector<Row> mRowsInOrder;
    QHash<QString, int> mRows;
    GridSort mSort = GridSort::date;
    bool mGroupByDay = false;
    QString mFilter;
    QString mFilterKey;
    struct EditCheck {
        qint64 stamp = 0;  // the content it was read from: modifiedNs and size
        qint64 size = 0;
        bool edited = false;
    };
    mutable QHash<QString, EditCheck> mEditChecks;
    // Ratings by path; a path present with no value yet is being read.
    mutable QHash<QString, std::optional<int>> mRatings;
};
