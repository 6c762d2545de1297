#include "app/library/PhotoGridModel.h"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>

#include "app/library/PhotoLibrary.h"
#include "app/library/RatingSidecar.h"
#include "app/library/ThumbnailLoader.h"
#include "engine/io/ZrEditRecord.h"

namespace {

constexpr qint64 kUnknownDay = std::numeric_limits<qint64>::min();
// Each row that comes or goes moves the rows behind it; a batch larger than this (a folder of
// thousands copied in) is laid out anew at once instead.
constexpr qsizetype kMaxRowByRowChanges = 5000;

qint64 captureDay(const Photo& photo) {
    return QDateTime::fromMSecsSinceEpoch(photo.captureTime).date().toJulianDay();
}

}  // namespace

PhotoGridModel::PhotoGridModel(PhotoLibrary& library, ThumbnailLoader& thumbnails, QObject* parent)
    : QAbstractListModel(parent), mLibrary(library), mThumbnails(thumbnails) {
    connect(&mThumbnails, &ThumbnailLoader::ready, this, &PhotoGridModel::thumbnailReady);
}

int PhotoGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mRowsInOrder.size());
}

QVariant PhotoGridModel::data(const QModelIndex& index, int role) const {
    if (index.parent().isValid() || index.row() < 0 || size_t(index.row()) >= mRowsInOrder.size()) return {};
    const Row& row = mRowsInOrder[size_t(index.row())];
    if (row.header) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return QLocale().toString(QDate::fromJulianDay(row.day), QLocale::LongFormat);
            case HeaderRole:
                return true;
            default:
                return {};
        }
    }
    const Photo* photo = &row.photo;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return photo->displayName();
        case Qt::ToolTipRole:
            return details(*photo);
        case Qt::AccessibleDescriptionRole:
            return details(*photo).replace('\n', QStringLiteral(", "));
        case EditedRole:
            return isEditedCopy(*photo);
        case RatingRole:
            return rating(*photo);
        case HeaderRole:
            return false;
        case RawJpegRole:
            return photo->withJpeg;
        case Qt::DecorationRole:
            if (std::optional<QImage> image = mThumbnails.image(*photo)) return *image;
            mThumbnails.request(*photo, true);
            return {};
        case PathRole:
            return photo->path;
        case FailedRole:
            return mThumbnails.hasFailed(*photo);
        default:
            return {};
    }
}

Qt::ItemFlags PhotoGridModel::flags(const QModelIndex& index) const {
    const Photo* photo = photoAt(index.row());
    if (!photo || index.parent().isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

const Photo* PhotoGridModel::photoAt(int row) const {
    if (row < 0 || size_t(row) >= mRowsInOrder.size() || mRowsInOrder[size_t(row)].header) return nullptr;
    return &mRowsInOrder[size_t(row)].photo;
}

int PhotoGridModel::rowOf(const QString& path) const {
    return mRows.value(path, -1);
}

PhotoGridModel::Row PhotoGridModel::makeRow(const Photo& photo) const {
    return Row{photo, photo.displayName().toCaseFolded(), mGroupByDay ? captureDay(photo) : kUnknownDay, false};
}

PhotoGridModel::Row PhotoGridModel::makeHeader(qint64 day) const {
    return Row{Photo{}, QString(), day, true};
}

bool PhotoGridModel::accepts(const Row& row) const {
    return mFilterKey.isEmpty() || row.nameKey.contains(mFilterKey);
}

// Grouped: by day, the day's header first; then by the chosen key. The identifier settles
// equal names, so the order is total and a photo is found again by its key.
bool PhotoGridModel::before(const Row& a, const Row& b) const {
    if (mGroupByDay) {
        if (a.day != b.day) return a.day < b.day;
        if (a.header != b.header) return a.header;
        if (a.header) return false;
    }
    if (mSort == GridSort::name) {
        if (int order = a.nameKey.compare(b.nameKey); order != 0) return order < 0;
        return a.photo.id < b.photo.id;
    }
    return a.photo < b.photo;
}

size_t PhotoGridModel::lowerBound(const Row& row) const {
    auto at = std::lower_bound(mRowsInOrder.begin(), mRowsInOrder.end(), row,
                               [this](const Row& a, const Row& b) { return before(a, b); });
    return size_t(at - mRowsInOrder.begin());
}

void PhotoGridModel::reload() {
    const std::vector<Photo>& photos = mLibrary.photos();
    mAll.clear();
    mAll.reserve(photos.size());
    for (const Photo& photo : photos) mAll.push_back(makeRow(photo));
    rebuild();
}

void PhotoGridModel::rebuild() {
    beginResetModel();
    mRowsInOrder.clear();
    mRowsInOrder.reserve(mAll.size());
    for (Row& row : mAll) {
        // Days are worked out once, the first time the grid is grouped.
        if (mGroupByDay && row.day == kUnknownDay) row.day = captureDay(row.photo);
        if (accepts(row)) mRowsInOrder.push_back(row);
    }
    // The library lists by date already; only the other orders sort.
    if (mSort != GridSort::date || mGroupByDay)
        std::stable_sort(mRowsInOrder.begin(), mRowsInOrder.end(),
                         [this](const Row& a, const Row& b) { return before(a, b); });
    if (mGroupByDay) {
        std::vector<Row> grouped;
        grouped.reserve(mRowsInOrder.size() + mRowsInOrder.size() / 8 + 1);
        for (Row& row : mRowsInOrder) {
            if (grouped.empty() || grouped.back().day != row.day) grouped.push_back(makeHeader(row.day));
            grouped.push_back(std::move(row));
        }
        mRowsInOrder = std::move(grouped);
    }
    reindex();
    endResetModel();
}

void PhotoGridModel::setSort(GridSort sort) {
    if (sort == mSort) return;
    mSort = sort;
    rebuild();
}

void PhotoGridModel::setGroupByDay(bool group) {
    if (group == mGroupByDay) return;
    mGroupByDay = group;
    rebuild();
}

void PhotoGridModel::setFilter(const QString& text) {
    if (text == mFilter) return;
    mFilter = text;
    mFilterKey = text.toCaseFolded();
    rebuild();
}

void PhotoGridModel::removeRowAt(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    mRowsInOrder.erase(mRowsInOrder.begin() + row);
    endRemoveRows();
    // A day whose last photo went loses its header.
    if (mGroupByDay && row > 0 && mRowsInOrder[size_t(row - 1)].header &&
        (size_t(row) == mRowsInOrder.size() || mRowsInOrder[size_t(row)].header)) {
        beginRemoveRows(QModelIndex(), row - 1, row - 1);
        mRowsInOrder.erase(mRowsInOrder.begin() + (row - 1));
        endRemoveRows();
    }
}

void PhotoGridModel::insertRow(Row row) {
    if (!accepts(row)) return;
    size_t at = lowerBound(row);
    if (mGroupByDay && (at == 0 || mRowsInOrder[at - 1].day != row.day)) {
        beginInsertRows(QModelIndex(), int(at), int(at));
        mRowsInOrder.insert(mRowsInOrder.begin() + at, makeHeader(row.day));
        endInsertRows();
        ++at;
    }
    beginInsertRows(QModelIndex(), int(at), int(at));
    mRowsInOrder.insert(mRowsInOrder.begin() + at, std::move(row));
    endInsertRows();
}

void PhotoGridModel::apply(const LibraryChange& change) {
    const std::vector<Photo>& after = mLibrary.photos();
    // A batch that is not about the listing this model holds is taken as a new listing.
    auto within = [](const QList<int>& rows, size_t size) {
        return std::all_of(rows.begin(), rows.end(), [size](int row) { return row >= 0 && size_t(row) < size; });
    };
    if (!within(change.removed, mAll.size()) || !within(change.inserted, after.size()) ||
        !within(change.changed, after.size()) ||
        mAll.size() - size_t(change.removed.size()) + size_t(change.inserted.size()) != after.size() ||
        change.removed.size() + change.inserted.size() > kMaxRowByRowChanges) {
        reload();
        return;
    }
    // Each row is found by its key, since the grid's order need not be the library's.
    auto find = [this](const Row& row) -> int {
        size_t at = lowerBound(row);
        return at < mRowsInOrder.size() && !mRowsInOrder[at].header && mRowsInOrder[at].photo.id == row.photo.id
                   ? int(at)
                   : -1;
    };
    for (auto it = change.removed.crbegin(); it != change.removed.crend(); ++it) {
        if (int row = find(mAll[size_t(*it)]); row >= 0) removeRowAt(row);
        mAll.erase(mAll.begin() + *it);
    }
    for (int index : change.inserted) {
        Row row = makeRow(after[size_t(index)]);
        mAll.insert(mAll.begin() + index, row);
        insertRow(std::move(row));
    }
    for (int index : change.changed) {
        Row& listed = mAll[size_t(index)];
        listed.photo = after[size_t(index)];
        if (int row = find(listed); row >= 0) {
            mRowsInOrder[size_t(row)].photo = listed.photo;
            emit dataChanged(this->index(row), this->index(row));
        }
    }
    reindex();
}

void PhotoGridModel::thumbnailReady(const QString& path) {
    int row = rowOf(path);
    // The photo may have left the collection while its thumbnail was being made; then there is no
    // row to repaint.
    if (row >= 0) emit dataChanged(index(row), index(row), {Qt::DecorationRole, FailedRole});
}

void PhotoGridModel::reindex() {
    mRows.clear();
    mRows.reserve(qsizetype(mRowsInOrder.size()));
    for (size_t i = 0; i < mRowsInOrder.size(); ++i)
        if (!mRowsInOrder[i].header) mRows.insert(mRowsInOrder[i].photo.path, int(i));
}

// Name, date taken, size and rating, one a line; "Edited copy" first for a saved edit.
QString PhotoGridModel::details(const Photo& photo) const {
    QLocale locale;
    QStringList lines;
    if (isEditedCopy(photo)) lines << qtTrId("grid_edited_copy");
    lines << photo.displayName();
    if (photo.withJpeg) lines << qtTrId("grid_raw_jpeg");
    lines
          << locale.toString(QDateTime::fromMSecsSinceEpoch(photo.captureTime), QLocale::ShortFormat)
          << locale.formattedDataSize(photo.size);
    int stars = rating(photo);
    if (stars == kRejected)
        lines << qtTrId("grid_rejected");
    else if (stars > kUnrated)
        lines << qtTrId("grid_rating_stars", stars);
    return lines.join('\n');
}

bool PhotoGridModel::isEditedCopy(const Photo& photo) const {
    auto found = mEditChecks.constFind(photo.path);
    if (found != mEditChecks.constEnd() && found->stamp == photo.modifiedNs && found->size == photo.size)
        return found->edited;
    mEditChecks.insert(photo.path, EditCheck{photo.modifiedNs, photo.size, false});
    QPointer<PhotoGridModel> self(const_cast<PhotoGridModel*>(this));
    const QString path = photo.path;
    const std::string file = photo.nativePath().toStdString();
    const qint64 stamp = photo.modifiedNs;
    QThreadPool::globalInstance()->start([self, path, file, stamp] {
        bool edited = readEditRecord(file).record.has_value();
        QMetaObject::invokeMethod(
            qApp,
            [self, path, stamp, edited] {
                if (self) self->editCheckDone(path, stamp, edited);
            },
            Qt::QueuedConnection);
    });
    return false;
}

void PhotoGridModel::editCheckDone(const QString& path, qint64 stamp, bool edited) {
    auto found = mEditChecks.find(path);
    if (found == mEditChecks.end() || found->stamp != stamp) return;
    found->edited = edited;
    int row = rowOf(path);
    if (row >= 0 && edited)
        emit dataChanged(index(row), index(row), {EditedRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

int PhotoGridModel::rating(const Photo& photo) const {
    auto found = mRatings.constFind(photo.path);
    if (found != mRatings.constEnd()) return found->value_or(kUnrated);
    mRatings.insert(photo.path, std::nullopt);
    QPointer<PhotoGridModel> self(const_cast<PhotoGridModel*>(this));
    const QString path = photo.path;
    const std::string file = photo.nativePath().toStdString();
    QThreadPool::globalInstance()->start([self, path, file] {
        int stars = readRating(file).rating;
        QMetaObject::invokeMethod(
            qApp,
            [self, path, stars] {
                if (self) self->ratingRead(path, stars);
            },
            Qt::QueuedConnection);
    });
    return kUnrated;
}

void PhotoGridModel::ratingRead(const QString& path, int stars) {
    auto found = mRatings.find(path);
    // A rating written meanwhile is newer than the one read.
    if (found == mRatings.end() || found->has_value()) return;
    setKnownRating(path, stars);
}

void PhotoGridModel::setKnownRating(const QString& path, int stars) {
    mRatings.insert(path, stars);
    int row = rowOf(path);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {RatingRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}
