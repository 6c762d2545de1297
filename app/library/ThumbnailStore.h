#pragma once

// The freedesktop thumbnail cache, shared with every other application of the desktop:
//
//   $XDG_CACHE_HOME/thumbnails/normal/<md5 of the file URI>.png   (up to 128 x 128)
//   $XDG_CACHE_HOME/thumbnails/large/<md5 of the file URI>.png    (up to 256 x 256)
//   $XDG_CACHE_HOME/thumbnails/fail/tessel-<version>/<md5>.png    (this program failed on it)
//
// Each PNG carries the tEXt keys Thumb::URI and Thumb::MTime; a thumbnail (or failure record)
// whose MTime differs from the file's is stale. Files are written to a temporary name in the
// target folder and renamed, with mode 0600 in folders of mode 0700.

#include <optional>

#include <QImage>
#include <QString>

enum class ThumbnailFlavor { normal, large };

struct ThumbnailKey {
    QString uri;          // file:///... percent-escaped, as every thumbnailer of the desktop writes it
    qint64 modified = 0;  // the file's mtime in seconds

    static ThumbnailKey forFile(const QString& path, qint64 modified);
};

// The flavour whose images are at least side pixels (large when side exceeds 128).
ThumbnailFlavor flavorFor(int side);
int flavorSide(ThumbnailFlavor flavor);

class ThumbnailStore {
public:
    // The cache folder: $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
    static QString cacheRoot();

    static QString thumbnailPath(const ThumbnailKey& key, ThumbnailFlavor flavor);
    static QString failurePath(const ThumbnailKey& key);

    // The cached thumbnail when it is there and fresh (URI and MTime match); none otherwise.
    static std::optional<QImage> readFresh(const ThumbnailKey& key, ThumbnailFlavor flavor);
    // True when this program has recorded a failure for the file at this mtime.
    static bool hasFailure(const ThumbnailKey& key);

    // bgra: the thumbnail's pixels (8-bit B, G, R, A; at most the flavour's side). width and
    // height: the original photo's size. False when the cache cannot be written.
    static bool write(const ThumbnailKey& key, ThumbnailFlavor flavor, const QImage& image, int width, int height,
                      qint64 fileSize);
    static bool writeFailure(const ThumbnailKey& key);
};
