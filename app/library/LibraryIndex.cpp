#include "app/library/LibraryIndex.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include "app/base/ErrorLog.h"
#include "app/library/FileNames.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;

const char* const kCreateV2 = R"sql(
CREATE TABLE photos(
    path BLOB PRIMARY KEY,
    size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL,
    ctime_ns INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    capture_time INTEGER NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    orientation INTEGER NOT NULL,
    format TEXT NOT NULL,
    edit_original TEXT,
    edit_recipe TEXT
) WITHOUT ROWID;
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
)sql";

// Version 1 kept no edit records. Its rows are kept; a JPEG's stamp is spoilt so that the next
// reconcile reads its header once more and learns whether it is an edit (other formats carry
// none that the header read sees).
const char* const kMigrate1To2 = R"sql(
ALTER TABLE photos ADD COLUMN edit_original TEXT;
ALTER TABLE photos ADD COLUMN edit_recipe TEXT;
UPDATE photos SET inode = 0 WHERE format = 'jpeg';
)sql";

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &mStatement, nullptr); }
    ~Statement() { sqlite3_finalize(mStatement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return mStatement != nullptr; }
    sqlite3_stmt* get() const { return mStatement; }
    // SQLITE_ROW while rows come, SQLITE_DONE at the end.
    int step() { return sqlite3_step(mStatement); }
    void reset() {
        sqlite3_reset(mStatement);
        sqlite3_clear_bindings(mStatement);
    }
    void bindBytes(int index, const QByteArray& bytes) {
        sqlite3_bind_blob(mStatement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindText(int index, const QString& text) {
        if (text.isEmpty()) {
            sqlite3_bind_null(mStatement, index);
            return;
        }
        QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(mStatement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindInt(int index, qint64 value) { sqlite3_bind_int64(mStatement, index, value); }
    qint64 integer(int column) const { return sqlite3_column_int64(mStatement, column); }
    QByteArray bytes(int column) const {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(mStatement, column)),
                          sqlite3_column_bytes(mStatement, column));
    }
    // The same without a copy: valid until the statement steps on.
    QByteArray rawBytes(int column) const {
        const char* data = static_cast<const char*>(sqlite3_column_blob(mStatement, column));
        int size = sqlite3_column_bytes(mStatement, column);
        return data ? QByteArray::fromRawData(data, size) : QByteArray();
    }
    QString text(int column) const {
        const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(mStatement, column));
        return utf8 ? QString::fromUtf8(utf8, sqlite3_column_bytes(mStatement, column)) : QString();
    }

private:
    sqlite3_stmt* mStatement = nullptr;
};

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<qint64> pragmaInt(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    if (!statement.ok() || statement.step() != SQLITE_ROW) return std::nullopt;
    return statement.integer(0);
}

QString lastError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

QString metaValue(sqlite3* db, const char* key) {
    Statement statement(db, "SELECT value FROM meta WHERE key = ?");
    if (!statement.ok()) return {};
    sqlite3_bind_text(statement.get(), 1, key, -1, SQLITE_STATIC);
    return statement.step() == SQLITE_ROW ? statement.text(0) : QString();
}

bool setMetaValue(sqlite3* db, const char* key, const QString& value) {
    Statement statement(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
    if (!statement.ok()) return false;
    sqlite3_bind_text(statement.get(), 1, key, -1, SQLITE_STATIC);
    statement.bindText(2, value);
    return statement.step() == SQLITE_DONE;
}

// The first free name "<path>.broken", "<path>-2.broken", ...: an earlier one is never replaced.
QString brokenName(const QString& path) {
    QString candidate = path + ".broken";
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = path + '-' + QString::number(n) + ".broken";
    return candidate;
}

// albums: the album names seen so far, so that the photos of one album share one string.
Photo photoOf(const Statement& row, const QString& root, QSet<QString>& albums) {
    Photo photo;
    photo.id = decodeFileName(row.rawBytes(0));
    photo.path = root + '/' + photo.id;
    qsizetype slash = photo.id.indexOf('/');
    if (slash > 0) photo.album = *albums.insert(photo.id.left(slash));
    photo.size = row.integer(1);
    photo.modifiedNs = row.integer(2);
    photo.modified = photo.modifiedNs / 1'000'000'000;
    photo.changedNs = row.integer(3);
    photo.inode = quint64(row.integer(4));
    photo.captureTime = row.integer(5);
    photo.width = int(row.integer(6));
    photo.height = int(row.integer(7));
    photo.orientation = int(row.integer(8));
    return photo;
}

}  // namespace

QString LibraryIndex::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/tessel";
}

QString LibraryIndex::databasePath(const QString& folder, const QString& root, bool readsAllDates) {
    QByteArray hash = QCryptographicHash::hash(encodeFileName(QDir(root).absolutePath()), QCryptographicHash::Sha256);
    return folder + "/library-" + QString::fromLatin1(hash.toHex().left(24)) + (readsAllDates ? "" : "-filetimes") +
           ".sqlite";
}

LibraryIndex::~LibraryIndex() {
    close();
}

void LibraryIndex::close() {
    if (mDb) sqlite3_close_v2(mDb);
    mDb = nullptr;
}

bool LibraryIndex::open(const QString& path, const QString& root, QString* reason) {
    close();
    mSetAside.clear();
    mRoot = QDir(root).absolutePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (reason) *reason = "cannot make the folder " + QFileInfo(path).absolutePath();
        return false;
    }
    QString why;
    if (openTrusted(path, root, why)) return true;
    close();
    // Set aside, never deleted: whatever it is, it may be worth a look, and it is not ours to
    // destroy. The journal goes with it; the shared-memory file is only a lock table.
    mSetAside = brokenName(path);
    QByteArray from = QFile::encodeName(path);
    QByteArray to = QFile::encodeName(mSetAside);
    if (std::rename(from.constData(), to.constData()) != 0) {
        if (reason) *reason = "cannot set aside " + path;
        mSetAside.clear();
        return false;
    }
    std::rename((from + "-wal").constData(), (to + "-wal").constData());
    std::remove((from + "-shm").constData());
    errorLog(__FILE__, "Library index " + path.toStdString() + " " + why.toStdString() + ", set aside as " +
                           mSetAside.toStdString() + " and built again");
    if (openTrusted(path, root, why)) return true;
    close();
    if (reason) *reason = why;
    return false;
}

bool LibraryIndex::openTrusted(const QString& path, const QString& root, QString& why) {
    QByteArray native = QFile::encodeName(path);
    // SQLite opens the path itself: anything but a regular file there (a FIFO would block it)
    // is refused before it does.
    struct stat status {};
    bool existed = ::lstat(native.constData(), &status) == 0;
    if (existed && !S_ISREG(status.st_mode)) {
        why = "is not a regular file";
        return false;
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(native.constData(), &mDb, flags, nullptr) != SQLITE_OK) {
        why = "cannot be opened (" + lastError(mDb) + ")";
        return false;
    }
    sqlite3_busy_timeout(mDb, kBusyTimeoutMs);
    std::optional<qint64> applicationId = pragmaInt(mDb, "PRAGMA application_id");
    std::optional<qint64> version = pragmaInt(mDb, "PRAGMA user_version");
    if (!applicationId || !version) {
        why = "is not a database (" + lastError(mDb) + ")";
        return false;
    }
    std::optional<qint64> tables = pragmaInt(mDb, "SELECT count(*) FROM sqlite_schema");
    bool fresh = tables && *tables == 0 && *applicationId == 0 && *version == 0;
    if (!fresh) {
        if (*applicationId != kApplicationId) {
            why = "belongs to another program";
            return false;
        }
        if (*version > kSchemaVersion || *version < 1) {
            why = QString("has schema version %1, not one this version reads").arg(*version);
            return false;
        }
        Statement check(mDb, "PRAGMA quick_check");
        if (!check.ok() || check.step() != SQLITE_ROW || check.text(0) != "ok") {
            why = "fails its integrity check";
            return false;
        }
    }
    if (!exec(mDb, "PRAGMA journal_mode=WAL") || !exec(mDb, "PRAGMA synchronous=NORMAL") ||
        !exec(mDb, "PRAGMA temp_store=MEMORY")) {
        why = "cannot be set up (" + lastError(mDb) + ")";
        return false;
    }
    if (fresh) {
        QString absoluteRoot = QDir(root).absolutePath();
        bool made = exec(mDb, "BEGIN IMMEDIATE") && exec(mDb, kCreateV2) &&
                    setMetaValue(mDb, "root", QString::fromLatin1(encodeFileName(absoluteRoot).toHex())) &&
                    exec(mDb, QString("PRAGMA application_id=%1").arg(kApplicationId).toUtf8().constData()) &&
                    exec(mDb, QString("PRAGMA user_version=%1").arg(kSchemaVersion).toUtf8().constData()) &&
                    exec(mDb, "COMMIT");
        if (!made) {
            why = "cannot be made (" + lastError(mDb) + ")";
            return false;
        }
        return true;
    }
    if (metaValue(mDb, "root") != QString::fromLatin1(encodeFileName(QDir(root).absolutePath()).toHex())) {
        why = "describes another library folder";
        return false;
    }
    if (*version < kSchemaVersion && !migrate(int(*version))) {
        why = "cannot be migrated (" + lastError(mDb) + ")";
        return false;
    }
    return true;
}

bool LibraryIndex::migrate(int fromVersion) {
    if (!exec(mDb, "BEGIN IMMEDIATE")) return false;
    bool ok = true;
    if (fromVersion < 2) ok = exec(mDb, kMigrate1To2);
    ok = ok && exec(mDb, QString("PRAGMA user_version=%1").arg(kSchemaVersion).toUtf8().constData());
    if (ok) return exec(mDb, "COMMIT");
    exec(mDb, "ROLLBACK");
    return false;
}

std::vector<Photo> LibraryIndex::photos() const {
    std::vector<Photo> photos;
    if (!mDb) return photos;
    if (std::optional<qint64> rows = pragmaInt(mDb, "SELECT count(*) FROM photos")) photos.reserve(size_t(*rows));
    Statement row(mDb,
                  "SELECT path, size, mtime_ns, ctime_ns, inode, capture_time, width, height, orientation, "
                  "edit_original IS NOT NULL FROM photos");
    if (!row.ok()) return photos;
    QSet<QString> albums;
    while (row.step() == SQLITE_ROW) {
        Photo photo = photoOf(row, mRoot, albums);
        photo.edited = row.integer(9) != 0;
        photos.push_back(std::move(photo));
    }
    return photos;
}

std::optional<IndexedPhoto> LibraryIndex::find(const QString& id) const {
    if (!mDb) return std::nullopt;
    Statement row(mDb,
                  "SELECT path, size, mtime_ns, ctime_ns, inode, capture_time, width, height, orientation, "
                  "format, edit_original, edit_recipe FROM photos WHERE path = ?");
    if (!row.ok()) return std::nullopt;
    row.bindBytes(1, encodeFileName(id));
    if (row.step() != SQLITE_ROW) return std::nullopt;
    QSet<QString> albums;
    IndexedPhoto indexed{photoOf(row, mRoot, albums), row.text(9), row.text(10), row.text(11)};
    indexed.photo.edited = !indexed.editOriginal.isEmpty();
    return indexed;
}

int LibraryIndex::count() const {
    return mDb ? int(pragmaInt(mDb, "SELECT count(*) FROM photos").value_or(0)) : 0;
}

bool LibraryIndex::write(const IndexBatch& batch) {
    if (!mDb || batch.empty()) return mDb != nullptr;
    if (!exec(mDb, "BEGIN IMMEDIATE")) return false;
    Statement remove(mDb, "DELETE FROM photos WHERE path = ?");
    Statement move(mDb,
                   "UPDATE photos SET path = ?, size = ?, mtime_ns = ?, ctime_ns = ?, inode = ? WHERE path = ?");
    Statement upsert(mDb,
                     "INSERT OR REPLACE INTO photos(path, size, mtime_ns, ctime_ns, inode, capture_time, width, "
                     "height, orientation, format, edit_original, edit_recipe) "
                     "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bool ok = remove.ok() && move.ok() && upsert.ok();
    for (const QString& id : batch.removed) {
        if (!ok) break;
        remove.bindBytes(1, encodeFileName(id));
        ok = remove.step() == SQLITE_DONE;
        remove.reset();
    }
    for (const auto& [from, photo] : batch.moved) {
        if (!ok) break;
        // Whatever was indexed at the new name is the file the move replaced.
        remove.bindBytes(1, encodeFileName(photo.id));
        ok = remove.step() == SQLITE_DONE;
        remove.reset();
        move.bindBytes(1, encodeFileName(photo.id));
        move.bindInt(2, photo.size);
        move.bindInt(3, photo.modifiedNs);
        move.bindInt(4, photo.changedNs);
        move.bindInt(5, qint64(photo.inode));
        move.bindBytes(6, encodeFileName(from));
        ok = ok && move.step() == SQLITE_DONE;
        move.reset();
    }
    for (const IndexedPhoto& indexed : batch.read) {
        if (!ok) break;
        const Photo& photo = indexed.photo;
        upsert.bindBytes(1, encodeFileName(photo.id));
        upsert.bindInt(2, photo.size);
        upsert.bindInt(3, photo.modifiedNs);
        upsert.bindInt(4, photo.changedNs);
        upsert.bindInt(5, qint64(photo.inode));
        upsert.bindInt(6, photo.captureTime);
        upsert.bindInt(7, photo.width);
        upsert.bindInt(8, photo.height);
        upsert.bindInt(9, photo.orientation);
        QByteArray format = indexed.format.toUtf8();
        sqlite3_bind_text(upsert.get(), 10, format.constData(), int(format.size()), SQLITE_TRANSIENT);
        upsert.bindText(11, indexed.editOriginal);
        upsert.bindText(12, indexed.editRecipe);
        ok = upsert.step() == SQLITE_DONE;
        upsert.reset();
    }
    if (ok) return exec(mDb, "COMMIT");
    errorLog(__FILE__, "Library index write failed: " + lastError(mDb).toStdString());
    exec(mDb, "ROLLBACK");
    return false;
}

bool LibraryIndex::isComplete() const {
    return mDb && metaValue(mDb, "complete") == "1";
}

void LibraryIndex::setComplete() {
    if (mDb) setMetaValue(mDb, "complete", "1");
}
