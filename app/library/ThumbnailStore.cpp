/*
 * Maps a photo to file names in the shared thumbnail cache and reads and writes the PNGs there.
 * The name comes from the photo's URI alone; whether a file is fresh is decided after reading it,
 * by comparing the URI and modification time in its text chunks. Thumbnails and failure records
 * share the same writer and the same check, and differ in folder and picture.
 */
#include "app/library/ThumbnailStore.h"

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QUrl>

namespace {

constexpr int kNormalSide = 128;
constexpr int kLargeSide = 256;

QString flavorFolder(ThumbnailFlavor flavor) {
    return flavor == ThumbnailFlavor::normal ? QStringLiteral("normal") : QStringLiteral("large");
}

QString hashName(const ThumbnailKey& key) {
    // The modification time is not part of the name, so the thumbnail of a changed photo replaces
    // the old one instead of piling up beside it.
    return QString::fromLatin1(QCryptographicHash::hash(key.uri.toUtf8(), QCryptographicHash::Md5).toHex()) + ".png";
}

bool makePrivateFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    // Thumbnails show what the user's photos hold: the folders are the user's alone.
    for (QString path = folder; path.startsWith(ThumbnailStore::cacheRoot()); path = QFileInfo(path).path()) {
        // Works upwards from the innermost folder, for a failure record the version folder, then
        // fail, then the cache root. Folders above the root keep their modes.
        chmod(QFile::encodeName(path).constData(), 0700);
        if (path == ThumbnailStore::cacheRoot()) break;
    }
    return true;
}

// libpng reports errors by longjmp: only plain values live in this frame.
bool encodePng(png_structp png, png_infop info, FILE* file, const QImage& rgba, png_text* texts, int textCount) {
    // An error in any libpng call below returns to this point with a nonzero value. The caller
    // still owns png, info and file and releases them.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(rgba.width()), png_uint_32(rgba.height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The texts must be set before png_write_info, which writes them ahead of the pixels.
    png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    for (int y = 0; y < rgba.height(); ++y) png_write_row(png, const_cast<png_bytep>(rgba.constScanLine(y)));
    png_write_end(png, info);
    return true;
}

struct TextChunk {
    QByteArray key;
    QByteArray value;
};

// An 8-bit RGBA PNG with uncompressed tEXt chunks before the image data, written to a temporary
// file beside target and renamed onto it.
bool writePng(const QString& target, const QImage& image, const std::vector<TextChunk>& texts) {
    // This format stores the bytes as R, G, B, A on every machine, the order in which PNG expects
    // them.
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray finalPath = QFile::encodeName(target);
    // In the same folder the rename stays within one file system and replaces the target in a
    // single step, so a reader sees the old file or the new one, not half of one.
    QByteArray tempPath = finalPath + ".tessel-XXXXXX";
    // mkstemp writes the chosen name into tempPath, which the rename and unlink calls rely on.
    int fd = mkstemp(tempPath.data());
    if (fd < 0) return false;
    fchmod(fd, 0600);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        // Until fdopen succeeds the descriptor has to be closed by hand; afterwards fclose does
        // it.
        close(fd);
        unlink(tempPath.constData());
        return false;
    }
    std::vector<png_text> chunks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // The entries only point into texts, which therefore has to stay alive and unchanged until
        // the PNG is written.
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[i].key.constData());
        chunks[i].text = const_cast<char*>(texts[i].value.constData());
        chunks[i].text_length = size_t(texts[i].value.size());
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && encodePng(png, info, file, rgba, chunks.data(), int(chunks.size()));
    png_destroy_write_struct(&png, &info);
    // ok stands last so that the flush and the close run even after a failed encode. A full disk
    // may show up only at this point, and must keep the file from being renamed into place.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok && std::rename(tempPath.constData(), finalPath.constData()) == 0) return true;
    unlink(tempPath.constData());
    return false;
}

bool matches(const QImage& image, const ThumbnailKey& key) {
    return image.text("Thumb::URI") == key.uri && image.text("Thumb::MTime") == QString::number(key.modified);
}

}  // namespace

ThumbnailKey ThumbnailKey::forFile(const QString& path, qint64 modified) {
    QString absolute = QFileInfo(path).absoluteFilePath();
    return {QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded()), modified};
}

ThumbnailFlavor flavorFor(int side) {
    // 128 still gives normal and 129 large. Sides above 256 also give large, whose images stop at
    // 256.
    return side > kNormalSide ? ThumbnailFlavor::large : ThumbnailFlavor::normal;
}

int flavorSide(ThumbnailFlavor flavor) {
    return flavor == ThumbnailFlavor::normal ? kNormalSide : kLargeSide;
}

QString ThumbnailStore::cacheRoot() {
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    // An empty variable is treated like an unset one.
    QString base = cache.isEmpty() ? QDir::homePath() + "/.cache" : QFile::decodeName(cache);
    return base + "/thumbnails";
}

QString ThumbnailStore::thumbnailPath(const ThumbnailKey& key, ThumbnailFlavor flavor) {
    return cacheRoot() + '/' + flavorFolder(flavor) + '/' + hashName(key);
}

QString ThumbnailStore::failurePath(const ThumbnailKey& key) {
    // With the version in the folder name, a build with another version string does not see these
    // records and tries the photo again.
    return cacheRoot() + "/fail/tessel-" TESSEL_VERSION "/" + hashName(key);
}

std::optional<QImage> ThumbnailStore::readFresh(const ThumbnailKey& key, ThumbnailFlavor flavor) {
    QImageReader reader(thumbnailPath(key, flavor), "png");
    QImage image;
    // Another program's thumbnail may put its keys after the image data: read it whole.
    if (!reader.read(&image) || !matches(image, key)) return std::nullopt;
    return image;
}

bool ThumbnailStore::hasFailure(const ThumbnailKey& key) {
    QImageReader reader(failurePath(key), "png");
    QImage image;
    return reader.read(&image) && matches(image, key);
}

bool ThumbnailStore::write(const ThumbnailKey& key, ThumbnailFlavor flavor, const QImage& image, int width, int height,
                           qint64 fileSize) {
    QString target = thumbnailPath(key, flavor);
    if (!makePrivateFolder(QFileInfo(target).path())) return false;
    return writePng(target, image,
                    {{"Thumb::URI", key.uri.toUtf8()},
                     {"Thumb::MTime", QByteArray::number(key.modified)},
                     {"Thumb::Size", QByteArray::number(fileSize)},
                     {"Thumb::Image::Width", QByteArray::number(width)},
                     {"Thumb::Image::Height", QByteArray::number(height)},
                     {"Software", "Tessel " TESSEL_VERSION}});
}

bool ThumbnailStore::writeFailure(const ThumbnailKey& key) {
    QString target = failurePath(key);
    if (!makePrivateFolder(QFileInfo(target).path())) return false;
    // A PNG needs at least one pixel; what hasFailure compares is the text stored with it.
    QImage empty(1, 1, QImage::Format_RGBA8888);
    empty.fill(Qt::transparent);
    return writePng(target, empty,
                    {{"Thumb::URI", key.uri.toUtf8()},
                     {"Thumb::MTime", QByteArray::number(key.modified)},
                     {"Software", "Tessel " TESSEL_VERSION}});
}
