#pragma once

// The freedesktop thumbnail cache, shared with every other application of the desktop:
//
//   $XDG_CACHE_HOME/thumbnails/normal/<md5 of the file URI>.png   (up to 128 x 128)
//   $XDG_CACHE_HOME/thumbnails/large/<md5 of the file URI>.png    (up to 256 x 256)
//   $XDG_CACHE_HOME/thumbnails/x-large/<md5 of the file URI>.png  (up to 512 x 512)
//   $XDG_CACHE_HOME/thumbnails/xx-large/<md5 of the file URI>.png (up to 1024 x 1024)
//   $XDG_CACHE_HOME/thumbnails/fail/tessel-<version>/<md5>.png    (this program failed on it)
//
// Each PNG carries the tEXt keys Thumb::URI and Thumb::MTime; a thumbnail whose MTime differs
// from the file's is stale. A failure record also carries the file's size (Thumb::Size) and
// change time (X-Tessel::CTime), so that a `chmod` or a rewrite keeping the mtime makes the
// photo worth another try. Files are written to a temporary name in the target folder and
// renamed, with mode 0600 in folders of mode 0700.
//
// The cache is anyone's to write: a cache file is read only when it is a regular file (never a
// FIFO or a device, opened without blocking) of bounded size, and a thumbnail only when its
// header keeps to its size class. The folders below the cache root are never symbolic links:
// one found there refuses the write instead of having its target's mode changed.

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

enum class ThumbnailFlavor { normal, large, xLarge, xxLarge };

struct ThumbnailKey {
    QString uri;          // file:///... percent-escaped, as every thumbnailer of the desktop writes it
    qint64 modified = 0;  // the file's mtime in seconds

    static ThumbnailKey forFile(const QString& path, qint64 modified);
    // path as the file system holds it: bytes, not necessarily UTF-8.
    static ThumbnailKey forNativePath(const QByteArray& path, qint64 modified);
};

// What besides the mtime tells that a file changed since a failure was recorded.
struct FileStamp {
    qint64 modified = 0;   // mtime in seconds, as in ThumbnailKey
    qint64 size = 0;
    qint64 changedNs = 0;  // ctime in nanoseconds: moves with a chmod, a chown or a rewrite

    // None when the file cannot be examined.
    static std::optional<FileStamp> of(const QByteArray& nativePath);
    bool operator==(const FileStamp&) const = default;
};

// The smallest flavour whose images are at least side pixels (xx-large for any side above 512).
ThumbnailFlavor flavorFor(int side);
int flavorSide(ThumbnailFlavor flavor);
// The flavour's folder name, which the helper's requests use too: "normal", "large", "x-large",
// "xx-large".
const char* flavorName(ThumbnailFlavor flavor);
// The flavour of that name, or none.
std::optional<ThumbnailFlavor> flavorNamed(const QByteArray& name);

class ThumbnailStore {
public:
    // The cache folder: $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
    static QString cacheRoot();

    static QString thumbnailPath(const ThumbnailKey& key, ThumbnailFlavor flavor);
    static QString failurePath(const ThumbnailKey& key);

    // The cached thumbnail when it is there and fresh (URI and MTime match) and no larger than
    // the flavour's side; none otherwise.
    static std::optional<QImage> readFresh(const ThumbnailKey& key, ThumbnailFlavor flavor);
    // True when this program has recorded a failure for the file as it is now: same mtime, size
    // and change time.
    static bool hasFailure(const ThumbnailKey& key, const FileStamp& stamp);

    // image: the thumbnail (at most the flavour's side). width and height: the original photo's
    // size. False when the cache cannot be written.
    static bool write(const ThumbnailKey& key, ThumbnailFlavor flavor, const QImage& image, int width, int height,
                      qint64 fileSize);
    static bool writeFailure(const ThumbnailKey& key, const FileStamp& stamp);
};
