#include "app/library/ThumbnailStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include "app/library/FileNames.h"
#include "base/ZrRegularFile.h"

namespace {

struct FlavorRow {
    ThumbnailFlavor flavor;
    const char* name;
    int side;
};
constexpr FlavorRow kFlavors[] = {{ThumbnailFlavor::normal, "normal", 128},
                                  {ThumbnailFlavor::large, "large", 256},
                                  {ThumbnailFlavor::xLarge, "x-large", 512},
                                  {ThumbnailFlavor::xxLarge, "xx-large", 1024}};

const FlavorRow& rowOf(ThumbnailFlavor flavor) {
    for (const FlavorRow& row : kFlavors)
        if (row.flavor == flavor) return row;
    return kFlavors[0];
}

QString hashName(const ThumbnailKey& key) {
    // The modification time is not part of the name, so the thumbnail of a changed photo replaces
    // the old one instead of piling up beside it.
    return QString::fromLatin1(QCryptographicHash::hash(key.uri.toUtf8(), QCryptographicHash::Md5).toHex()) + ".png";
}

// A thumbnail stays well below twice its RGBA samples even uncompressed, text chunks included;
// small flavours may take a mebibyte, as another program's 16-bit thumbnail might.
qint64 maxCacheFileBytes(int side) {
    return std::max(qint64(1) << 20, qint64(side) * side * 8);
}
// Failure records are 1 x 1.
constexpr int kFailureRecordSide = 1;

class Descriptor {
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0) close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

// The folder name inside parent, made if missing, mode 0700 and ours; -1 when it is a symbolic
// link or anything but a folder. followLink: the cache root itself may be a link the user set
// up to keep the cache elsewhere; it is followed then, but its target's mode is left alone.
int privateFolderAt(int parent, const QByteArray& name, bool followLink) {
    if (mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST) return -1;
    int fd = openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    bool link = fd < 0 && (errno == ELOOP || errno == ENOTDIR) && followLink;
    if (link) fd = openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    // Thumbnails show what the user's photos hold: the folders are the user's alone.
    if (!link && (status.st_mode & 07777) != 0700) fchmod(fd, 0700);
    return fd;
}

// folder: the cache root or a folder below it. The folders above the root are the user's cache
// home, made as usual and left as they are.
bool makePrivateFolder(const QString& folder) {
    QString root = ThumbnailStore::cacheRoot();
    QString home = QFileInfo(root).path();
    if (!QDir().mkpath(home)) return false;
    auto descriptor = std::make_unique<Descriptor>(open(encodeFileName(home).constData(),
                                                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor->get() < 0) return false;
    QStringList names{QFileInfo(root).fileName()};
    names += folder.mid(root.size()).split('/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < names.size(); ++i) {
        int child = privateFolderAt(descriptor->get(), encodeFileName(names[i]), i == 0);
        if (child < 0) return false;
        descriptor = std::make_unique<Descriptor>(child);
    }
    return true;
}

// A cache file's bytes: only a regular file (never a FIFO or a device, also behind a link;
// opened without blocking) of at most limit bytes.
std::optional<QByteArray> readCacheFile(const QString& path, qint64 limit) {
    zr::RegularFile file;
    std::string bytes;
    // A file that grows past the bound while being read is being written: not read now.
    if (!file.open(encodeFileName(path).constData()) || !file.readAll(size_t(limit), bytes))
        return std::nullopt;
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The PNG at path when its header announces at most side x side pixels; nothing is decoded
// otherwise, so a forged entry costs a few bytes of reading.
std::optional<QImage> readCachedPng(const QString& path, int side) {
    std::optional<QByteArray> bytes = readCacheFile(path, maxCacheFileBytes(side));
    if (!bytes) return std::nullopt;
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > side || size.height() > side) return std::nullopt;
    QImage image;
    // Another program's thumbnail may put its keys after the image data: read it whole.
    if (!reader.read(&image) || image.width() > side || image.height() > side) return std::nullopt;
    return image;
}

// libpng reports errors by longjmp: only plain values live in this frame.
bool encodePng(png_structp png, png_infop info, FILE* file, const QImage& rgba, png_text* texts, int textCount) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(rgba.width()), png_uint_32(rgba.height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // zlib's default level with every filter tried on each row took as long as decoding the
    // photo at its reduced DCT scale (16 ms for 256 x 192 on this machine); the fastest level
    // with the one filter that suits photos takes 2 ms for a file about a quarter larger.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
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
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray finalPath = encodeFileName(target);
    QByteArray tempPath = finalPath + ".tessel-XXXXXX";
    int fd = mkstemp(tempPath.data());
    if (fd < 0) return false;
    fchmod(fd, 0600);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(tempPath.constData());
        return false;
    }
    std::vector<png_text> chunks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[i].key.constData());
        chunks[i].text = const_cast<char*>(texts[i].value.constData());
        chunks[i].text_length = size_t(texts[i].value.size());
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && encodePng(png, info, file, rgba, chunks.data(), int(chunks.size()));
    png_destroy_write_struct(&png, &info);
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok && std::rename(tempPath.constData(), finalPath.constData()) == 0) return true;
    unlink(tempPath.constData());
    return false;
}

bool matches(const QImage& image, const ThumbnailKey& key) {
    return image.text("Thumb::URI") == key.uri && image.text("Thumb::MTime") == QString::number(key.modified);
}

// Kept as they are in a URI path, as the desktop's thumbnailers keep them (the others escaped).
constexpr const char* kUriPathCharacters = "!$&'()*+,;=:@/";

}  // namespace

ThumbnailKey ThumbnailKey::forFile(const QString& path, qint64 modified) {
    return forNativePath(encodeFileName(path), modified);
}

ThumbnailKey ThumbnailKey::forNativePath(const QByteArray& path, qint64 modified) {
    QByteArray absolute = path.startsWith('/') ? path : encodeFileName(QDir::currentPath()) + '/' + path;
    return {QString::fromLatin1("file://" + absolute.toPercentEncoding(kUriPathCharacters)), modified};
}

std::optional<FileStamp> FileStamp::of(const QByteArray& nativePath) {
    struct stat status {};
    if (stat(nativePath.constData(), &status) != 0) return std::nullopt;
    return FileStamp{qint64(status.st_mtim.tv_sec), qint64(status.st_size),
                     qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

ThumbnailFlavor flavorFor(int side) {
    for (const FlavorRow& row : kFlavors)
        if (side <= row.side) return row.flavor;
    return ThumbnailFlavor::xxLarge;
}

int flavorSide(ThumbnailFlavor flavor) {
    return rowOf(flavor).side;
}

const char* flavorName(ThumbnailFlavor flavor) {
    return rowOf(flavor).name;
}

std::optional<ThumbnailFlavor> flavorNamed(const QByteArray& name) {
    for (const FlavorRow& row : kFlavors)
        if (name == row.name) return row.flavor;
    return std::nullopt;
}

QString ThumbnailStore::cacheRoot() {
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    QString base = cache.isEmpty() ? QDir::homePath() + "/.cache" : decodeFileName(cache);
    return base + "/thumbnails";
}

QString ThumbnailStore::thumbnailPath(const ThumbnailKey& key, ThumbnailFlavor flavor) {
    return cacheRoot() + '/' + flavorName(flavor) + '/' + hashName(key);
}

QString ThumbnailStore::failurePath(const ThumbnailKey& key) {
    // With the version in the folder name, a build with another version string does not see these
    // records and tries the photo again.
    return cacheRoot() + "/fail/tessel-" TESSEL_VERSION "/" + hashName(key);
}

std::optional<QImage> ThumbnailStore::readFresh(const ThumbnailKey& key, ThumbnailFlavor flavor) {
    std::optional<QImage> image = readCachedPng(thumbnailPath(key, flavor), flavorSide(flavor));
    if (!image || !matches(*image, key)) return std::nullopt;
    return image;
}

bool ThumbnailStore::hasFailure(const ThumbnailKey& key, const FileStamp& stamp) {
    std::optional<QImage> record = readCachedPng(failurePath(key), kFailureRecordSide);
    return record && matches(*record, key) && record->text("Thumb::Size") == QString::number(stamp.size) &&
           record->text("X-Tessel::CTime") == QString::number(stamp.changedNs);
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

bool ThumbnailStore::writeFailure(const ThumbnailKey& key, const FileStamp& stamp) {
    QString target = failurePath(key);
    if (!makePrivateFolder(QFileInfo(target).path())) return false;
    QImage empty(kFailureRecordSide, kFailureRecordSide, QImage::Format_RGBA8888);
    empty.fill(Qt::transparent);
    return writePng(target, empty,
                    {{"Thumb::URI", key.uri.toUtf8()},
                     {"Thumb::MTime", QByteArray::number(key.modified)},
                     {"Thumb::Size", QByteArray::number(stamp.size)},
                     {"X-Tessel::CTime", QByteArray::number(stamp.changedNs)},
                     {"Software", "Tessel " TESSEL_VERSION}});
}
