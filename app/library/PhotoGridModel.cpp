#include "app/library/PhotoGridModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>

#include "app/library/PhotoLibrary.h"
#include "app/library/ThumbnailLoader.h"
#include "engine/io/ZrEditRecord.h"

PhotoGridModel::PhotoGridModel(PhotoLibrary& library, ThumbnailLoader& thumbnails, QObject* parent)
    : QAbstractListModel(parent), mLibrary(library), mThumbnails(thumbnails) {
    connect(&mThumbnails, &ThumbnailLoader::ready, this, &PhotoGridModel::thumbnailReady);
}

int PhotoGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mPhotos.size());
}

QVariant PhotoGridModel::data(const QModelIndex& index, int role) const {
    const Photo* photo = photoAt(index.row());
    if (!photo || index.parent().isValid()) return {};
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

const Photo* PhotoGridModel::photoAt(int row) const {
    return row >= 0 && size_t(row) < mPhotos.size() ? &mPhotos[size_t(row)] : nullptr;
}

int PhotoGridModel::rowOf(const QString& path) const {
    return mRows.value(path, -1);
}

void PhotoGridModel::reload() {
    beginResetModel();
    mPhotos = mLibrary.photos();
    reindex();
    endResetModel();
}

void PhotoGridModel::apply(const LibraryChange& change) {
    const std::vector<Photo>& after = mLibrary.photos();
    for (auto it = change.removed.crbegin(); it != change.removed.crend(); ++it) {
        beginRemoveRows(QModelIndex(), *it, *it);
        mPhotos.erase(mPhotos.begin() + *it);
        endRemoveRows();
    }
    for (int row : change.inserted) {
        beginInsertRows(QModelIndex(), row, row);
        mPhotos.insert(mPhotos.begin() + row, after[size_t(row)]);
        endInsertRows();
    }
    for (int row : change.changed) {
        mPhotos[size_t(row)] = after[size_t(row)];
        emit dataChanged(index(row), index(row));
    }
    reindex();
}

void PhotoGridModel::thumbnailReady(const QString& path) {
    int row = rowOf(path);
    if (row >= 0) emit dataChanged(index(row), index(row), {Qt::DecorationRole, FailedRole});
}

void PhotoGridModel::reindex() {
    mRows.clear();
    for (size_t i = 0; i < mPhotos.size(); ++i) mRows.insert(mPhotos[i].path, int(i));
}

// Name, date taken and size, one a line; "Edited copy" first for a saved edit.
QString PhotoGridModel::details(const Photo& photo) const {
    QLocale locale;
    QStringList lines;
    if (isEditedCopy(photo)) lines << qtTrId("grid_edited_copy");
    lines << photo.displayName()
          << locale.toString(QDateTime::fromMSecsSinceEpoch(photo.captureTime), QLocale::ShortFormat)
          << locale.formattedDataSize(photo.size);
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
