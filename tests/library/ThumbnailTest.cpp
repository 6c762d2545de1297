// Thumbnails in the freedesktop cache, made by the helper process: the files as another reader
// (libpng) sees them, their pixels against OpenCV's decode, stale entries, failure records kept
// only where the photo is to blame, photos that break or hang the helper without harming the
// application, file names of any bytes, and a cache that others may have filled with traps.

#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/base/QtImage.h"
#include "app/library/FileNames.h"
#include "app/library/ThumbnailHelper.h"
#include "app/library/ThumbnailLoader.h"
#include "app/library/ThumbnailStore.h"
#include "engine/io/ZrColorProfile.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

// What libpng itself reads from a PNG: size, colour type and every text chunk.
struct PngFacts {
    bool ok = false;
    int width = 0;
    int height = 0;
    int colorType = -1;
    std::map<std::string, std::string> texts;
    std::map<std::string, int> compression;
};

PngFacts readPngFacts(const QString& path) {
    PngFacts facts;
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) return facts;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        facts.width = int(png_get_image_width(png, info));
        facts.height = int(png_get_image_height(png, info));
        facts.colorType = png_get_color_type(png, info);
        png_textp texts = nullptr;
        int count = png_get_text(png, info, &texts, nullptr);
        for (int i = 0; i < count; ++i) {
            facts.texts[texts[i].key] = std::string(texts[i].text, texts[i].text_length);
            facts.compression[texts[i].key] = texts[i].compression;
        }
        facts.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return facts;
}

// Asks for every photo and waits until each is answered.
bool loadAll(ThumbnailLoader& loader, const std::vector<Photo>& photos, double seconds = 30) {
    for (const Photo& photo : photos) loader.request(photo, true);
    return test::waitFor(
        [&] {
            for (const Photo& photo : photos)
                if (!loader.image(photo) && !loader.hasFailed(photo)) return false;
            return true;
        },
        seconds);
}

ThumbnailLoader makeLoader() {
    return ThumbnailLoader(TESSEL_BINARY, 2);
}

bool hasFailureRecord(const QString& path) {
    return QFileInfo::exists(ThumbnailStore::failurePath(ThumbnailKey::forFile(path, test::photoAt(path).modified)));
}

// A PNG of noise that takes the helper a while to decode (tens of megabytes of samples).
QString addSlowPhoto(test::LibraryFolder& folder, const QString& name) {
    cv::Mat noise(3000, 3000, CV_8UC3);
    cv::randu(noise, 0, 256);
    std::vector<uchar> bytes;
    cv::imencode(".png", noise, bytes, {cv::IMWRITE_PNG_COMPRESSION, 1});
    return folder.addBytes(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

// The thumbnail helpers this process has started.
std::vector<pid_t> runningHelpers() {
    std::vector<pid_t> helpers;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        QFile stat(QString("/proc/%1/stat").arg(pid));
        QFile command(QString("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly)) continue;
        QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
        if (fields.value(1).toInt() == getpid() && command.readAll().contains(kThumbnailHelperFlag))
            helpers.push_back(pid);
    }
    if (proc) closedir(proc);
    return helpers;
}

// A cache file written as a thumbnailer of the desktop would: the keys, any size.
void writeCachedPng(const QString& file, const ThumbnailKey& key, QSize size) {
    QDir().mkpath(QFileInfo(file).path());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    image.setText("Thumb::URI", key.uri);
    image.setText("Thumb::MTime", QString::number(key.modified));
    ASSERT_TRUE(image.save(file, "png"));
}

// Runs what may block on a background thread; a FIFO that blocks it is opened for writing so
// that the thread ends, and the call is reported as blocked.
template <typename Call>
bool returnsWithoutBlocking(Call call, const std::vector<QString>& fifos) {
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    for (const QString& fifo : fifos) close(open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
    done.wait();
    return false;
}

TEST(ThumbnailStore, NamesFilesByTheMd5OfTheUri) {
    test::PrivateXdgFolders xdg;
    ThumbnailKey key = ThumbnailKey::forFile("/photos/a b/ü.jpg", 1234);
    EXPECT_EQ(key.uri, "file:///photos/a%20b/%C3%BC.jpg");
    QString md5 = QCryptographicHash::hash(key.uri.toUtf8(), QCryptographicHash::Md5).toHex();
    EXPECT_EQ(ThumbnailStore::thumbnailPath(key, ThumbnailFlavor::normal),
              xdg.cache() + "/thumbnails/normal/" + md5 + ".png");
    EXPECT_EQ(ThumbnailStore::thumbnailPath(key, ThumbnailFlavor::large),
              xdg.cache() + "/thumbnails/large/" + md5 + ".png");
    EXPECT_EQ(ThumbnailStore::thumbnailPath(key, ThumbnailFlavor::xLarge),
              xdg.cache() + "/thumbnails/x-large/" + md5 + ".png");
    EXPECT_EQ(ThumbnailStore::thumbnailPath(key, ThumbnailFlavor::xxLarge),
              xdg.cache() + "/thumbnails/xx-large/" + md5 + ".png");
    EXPECT_EQ(ThumbnailStore::failurePath(key),
              xdg.cache() + "/thumbnails/fail/tessel-" + QString(TESSEL_VERSION) + "/" + md5 + ".png");
    // The smallest class that covers the cell.
    const std::pair<int, ThumbnailFlavor> classes[] = {
        {1, ThumbnailFlavor::normal},    {128, ThumbnailFlavor::normal},  {129, ThumbnailFlavor::large},
        {256, ThumbnailFlavor::large},   {257, ThumbnailFlavor::xLarge},  {512, ThumbnailFlavor::xLarge},
        {513, ThumbnailFlavor::xxLarge}, {4000, ThumbnailFlavor::xxLarge}};
    for (auto [side, flavor] : classes) EXPECT_EQ(flavorFor(side), flavor) << side;
}

TEST(ThumbnailLoader, WritesFreedesktopThumbnailsThatAnotherReaderAccepts) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    // 600 x 400, turned by EXIF orientation 6: upright it is 400 x 600.
    QString turned =
        folder.addJpeg("turned.jpg", {.orientation = 6, .width = 600, .height = 400, .mtime = 1'600'000'000});
    QString plain = folder.addJpeg("plain.jpg", {.width = 1000, .height = 500, .mtime = 1'600'000'001});
    QString png = folder.addPng("flat.png", 300, 300, 1'600'000'002);
    std::vector<Photo> photos{test::photoAt(turned), test::photoAt(plain), test::photoAt(png)};
    ThumbnailLoader loader = makeLoader();
    loader.setFlavor(ThumbnailFlavor::large);
    ASSERT_TRUE(loadAll(loader, photos));

    struct Expected {
        int width, height;
    // The longer side at 256, the shorter one truncated as the engine's load caps it.
    } expected[] = {{170, 256}, {256, 128}, {256, 256}};
    for (size_t i = 0; i < photos.size(); ++i) {
        ThumbnailKey key = ThumbnailKey::forFile(photos[i].path, photos[i].modified);
        QString file = ThumbnailStore::thumbnailPath(key, ThumbnailFlavor::large);
        PngFacts facts = readPngFacts(file);
        ASSERT_TRUE(facts.ok) << file.toStdString();
        EXPECT_EQ(facts.width, expected[i].width) << i;
        EXPECT_EQ(facts.height, expected[i].height) << i;
        EXPECT_EQ(facts.texts["Thumb::URI"], QUrl::fromLocalFile(photos[i].path).toEncoded().toStdString());
        EXPECT_EQ(facts.texts["Thumb::MTime"], std::to_string(photos[i].modified));
        EXPECT_EQ(facts.compression["Thumb::URI"], PNG_TEXT_COMPRESSION_NONE) << "a tEXt chunk";
        EXPECT_EQ(facts.texts["Thumb::Size"], std::to_string(photos[i].size));
        EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << "mode 0600";
        ASSERT_TRUE(loader.image(photos[i]));
        EXPECT_EQ(loader.image(photos[i])->size(), QSize(expected[i].width, expected[i].height));
    }

    // The pixels: OpenCV decodes the turned photo upright on its own (EXIF orientation) and
    // reduces it; the thumbnail may differ by the DCT scaling and the PNG round trip only.
    cv::Mat reference = cv::imread(turned.toStdString(), cv::IMREAD_COLOR);
    ASSERT_EQ(reference.size(), cv::Size(400, 600));
    cv::resize(reference, reference, cv::Size(170, 256), 0, 0, cv::INTER_AREA);
    QImage thumbnail = loader.image(photos[0])->convertToFormat(QImage::Format_RGB888).rgbSwapped();
    cv::Mat ours(thumbnail.height(), thumbnail.width(), CV_8UC3, thumbnail.bits(), size_t(thumbnail.bytesPerLine()));
    cv::Mat difference;
    cv::absdiff(ours, reference, difference);
    EXPECT_LT(cv::mean(difference)[0] + cv::mean(difference)[1] + cv::mean(difference)[2], 3 * 4.0)
        << "mean difference per channel within 4 levels";
}

// The cache holds sRGB; on a display with its own profile the grid shows the thumbnail converted
// to it, as Little CMS converts the cached pixels (its conversions are checked against transicc
// elsewhere), and as it is again once the display is sRGB.
TEST(ThumbnailLoader, ShowsTheCachedThumbnailInTheDisplaysColours) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    const Photo photo = test::photoAt(folder.addJpeg("red.jpg", {.color = QColor(230, 30, 20), .mtime = 1'600'000'000}));
    ThumbnailLoader loader = makeLoader();
    ASSERT_TRUE(loadAll(loader, {photo}));
    const QImage cached = loader.image(photo)->convertToFormat(QImage::Format_ARGB32);

    const std::vector<uint8_t> p3 = profileFromColorCodes({12, 13, 6, true});
    loader.setDisplayProfile(p3);
    EXPECT_FALSE(loader.image(photo)) << "the images in memory were in the old colours";
    ASSERT_TRUE(loadAll(loader, {photo}));
    QImage expected = cached.copy();
    ASSERT_TRUE(convertImageColors(expected, {}, p3));
    const QImage shown = loader.image(photo)->convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, expected);
    EXPECT_NE(shown, cached);

    loader.setDisplayProfile({});
    ASSERT_TRUE(loadAll(loader, {photo}));
    EXPECT_EQ(loader.image(photo)->convertToFormat(QImage::Format_ARGB32), cached);
}

TEST(ThumbnailLoader, AChangeOfCellSizeAsksAgainAtTheNewSize) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    std::vector<Photo> photos;
    for (int i = 0; i < 6; ++i)
        photos.push_back(test::photoAt(folder.addJpeg(QString("p%1.jpg").arg(i), {.width = 600, .height = 600})));
    ThumbnailLoader loader = makeLoader();
    for (const Photo& photo : photos) loader.request(photo, true);
    // Bigger cells before the small thumbnails arrived. Asking again, as a grid's rows do when
    // told `ready`, brings every one at the new size, none marked failed on the way.
    loader.setFlavor(ThumbnailFlavor::large);
    ASSERT_TRUE(test::waitFor(
        [&] {
            bool all = true;
            for (const Photo& photo : photos) {
                loader.request(photo, true);
                all = all && loader.image(photo) && loader.image(photo)->width() == 256;
            }
            return all;
        },
        30));
    for (const Photo& photo : photos) EXPECT_FALSE(loader.hasFailed(photo)) << photo.id.toStdString();
}

TEST(ThumbnailLoader, RebuildsAStaleThumbnailAndUsesAFreshOne) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString path = folder.addJpeg("a.jpg", {.mtime = 1'600'000'000});
    {
        ThumbnailLoader loader = makeLoader();
        ASSERT_TRUE(loadAll(loader, {test::photoAt(path)}));
    }
    QString file = ThumbnailStore::thumbnailPath(ThumbnailKey::forFile(path, 1'600'000'000), ThumbnailFlavor::normal);
    ASSERT_TRUE(QFileInfo::exists(file));

    // Fresh: answered from the cache, the file is not written again.
    QDateTime written = QFileInfo(file).lastModified();
    test::setModificationTime(file, 1'000'000'000);
    {
        ThumbnailLoader loader = makeLoader();
        ASSERT_TRUE(loadAll(loader, {test::photoAt(path)}));
        EXPECT_EQ(QFileInfo(file).lastModified().toSecsSinceEpoch(), 1'000'000'000);
    }
    // Stale: the photo's mtime moved on, so the entry is made again with the new MTime.
    test::setModificationTime(path, 1'650'000'000);
    ThumbnailLoader loader = makeLoader();
    ASSERT_TRUE(loadAll(loader, {test::photoAt(path)}));
    EXPECT_EQ(readPngFacts(file).texts["Thumb::MTime"], "1650000000");
    EXPECT_TRUE(loader.image(test::photoAt(path)));
    (void)written;
}

TEST(ThumbnailLoader, RecordsFailuresAndRetriesOnlyAfterTheFileChanges) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString broken = folder.addBytes("broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 not a JPEG at all", 22), 1'600'000'000);
    QString good = folder.addJpeg("good.jpg", {.mtime = 1'600'000'001});
    ThumbnailKey key = ThumbnailKey::forFile(broken, 1'600'000'000);
    {
        ThumbnailLoader loader = makeLoader();
        ASSERT_TRUE(loadAll(loader, {test::photoAt(broken), test::photoAt(good)}));
        EXPECT_TRUE(loader.hasFailed(test::photoAt(broken)));
        EXPECT_TRUE(loader.image(test::photoAt(good)));
    }
    PngFacts record = readPngFacts(ThumbnailStore::failurePath(key));
    ASSERT_TRUE(record.ok);
    EXPECT_EQ(record.texts["Thumb::URI"], key.uri.toStdString());
    EXPECT_EQ(record.texts["Thumb::MTime"], "1600000000");

    // A new loader takes the record as the answer: no helper is started for it (a helper
    // would overwrite the record; its mtime stays as set here).
    test::setModificationTime(ThumbnailStore::failurePath(key), 1'000'000'000);
    {
        ThumbnailLoader loader = makeLoader();
        ASSERT_TRUE(loadAll(loader, {test::photoAt(broken)}));
        EXPECT_TRUE(loader.hasFailed(test::photoAt(broken)));
        EXPECT_EQ(QFileInfo(ThumbnailStore::failurePath(key)).lastModified().toSecsSinceEpoch(), 1'000'000'000);
    }
    // The file is fixed: its new mtime makes it worth a try.
    folder.addJpeg("broken.jpg", {.mtime = 1'700'000'000});
    ThumbnailLoader loader = makeLoader();
    ASSERT_TRUE(loadAll(loader, {test::photoAt(broken)}));
    EXPECT_TRUE(loader.image(test::photoAt(broken)));
}

TEST(ThumbnailLoader, AHostilePhotoEndsOnlyTheHelper) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    // A PNG whose decode wants a gigabyte for 16384 x 16384 pixels: the helper's address space,
    // held at 512 MiB here so that the outcome does not hang on how the allocator lays the
    // buffers out, runs out and it dies. A helper that hangs on a photo (stopped here, as on a
    // decoder that never returns) is ended after its time allowance. The application goes on,
    // records each failure, and a good photo queued behind still gets its thumbnail from a new
    // helper.
    cv::Mat huge(16384, 16384, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    std::vector<uchar> bomb;
    cv::imencode(".png", huge, bomb);
    huge.release();
    QString big =
        folder.addBytes("bomb.png", QByteArray(reinterpret_cast<const char*>(bomb.data()), qsizetype(bomb.size())));
    QString slow = addSlowPhoto(folder, "slow.png");
    QString good = folder.addJpeg("good.jpg");
    struct Case {
        const char* what;
        QString path;
        int timeoutMs;
        bool hangs;
    } cases[] = {{"memory bomb", big, ThumbnailLoader::kHelperTimeoutMs, false}, {"hangs", slow, 1500, true}};
    qputenv(kHelperAddressSpaceVariable, QByteArray::number(qint64(512) << 20));
    for (const Case& c : cases) {
        ThumbnailLoader loader(TESSEL_BINARY, 1);
        loader.setHelperTimeout(c.timeoutMs);
        loader.request(test::photoAt(c.path), true);
        std::vector<pid_t> helpers;
        if (c.hangs) ASSERT_TRUE(test::waitFor([&] { return !(helpers = runningHelpers()).empty(); }, 10));
        for (pid_t helper : helpers) kill(helper, SIGSTOP);
        ASSERT_TRUE(loadAll(loader, {test::photoAt(c.path), test::photoAt(good)}, 60)) << c.what;
        EXPECT_TRUE(loader.hasFailed(test::photoAt(c.path))) << c.what;
        EXPECT_TRUE(loader.image(test::photoAt(good))) << c.what;
        PngFacts record =
            readPngFacts(ThumbnailStore::failurePath(ThumbnailKey::forFile(c.path, test::photoAt(c.path).modified)));
        EXPECT_TRUE(record.ok) << c.what;
        QFile::remove(ThumbnailStore::thumbnailPath(ThumbnailKey::forFile(good, test::photoAt(good).modified),
                                                    ThumbnailFlavor::normal));
    }
    qunsetenv(kHelperAddressSpaceVariable);
}

TEST(ThumbnailLoader, AHelperProgramThatCannotStartFailsThePhotosWithoutBlamingThem) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString a = folder.addJpeg("a.jpg", {.mtime = 1'600'000'000});
    QString b = folder.addJpeg("b.jpg", {.mtime = 1'600'000'001});
    for (QString program : {QString(), folder.path("no-such-program")}) {
        SCOPED_TRACE(program.toStdString());
        ThumbnailLoader loader(program, 2);
        ASSERT_TRUE(loadAll(loader, {test::photoAt(a), test::photoAt(b)}, 10));
        EXPECT_TRUE(loader.hasFailed(test::photoAt(a)) && loader.hasFailed(test::photoAt(b)));
        EXPECT_EQ(loader.outstanding(), 0);
        for (const QString& path : {a, b})
            EXPECT_FALSE(QFileInfo::exists(ThumbnailStore::failurePath(ThumbnailKey::forFile(path, test::photoAt(path).modified))))
                << "a photo recorded as broken for a missing helper";
    }
    // The same photos with a working helper.
    ThumbnailLoader loader = makeLoader();
    ASSERT_TRUE(loadAll(loader, {test::photoAt(a), test::photoAt(b)}));
    EXPECT_TRUE(loader.image(test::photoAt(a)) && loader.image(test::photoAt(b)));
}

}  // namespace

namespace {

TEST(ThumbnailStore, RefusesACachedThumbnailLargerThanItsSizeClass) {
    test::PrivateXdgFolders xdg;
    ThumbnailKey key = ThumbnailKey::forFile("/photos/forged.jpg", 1'600'000'000);
    struct Case {
        const char* what;
        ThumbnailFlavor flavor;
        QSize size;
        bool accepted;
    } cases[] = {
        {"forged 5500 x 5500 in normal", ThumbnailFlavor::normal, {5500, 5500}, false},
        {"one pixel over normal", ThumbnailFlavor::normal, {129, 100}, false},
        {"one pixel over large", ThumbnailFlavor::large, {20, 257}, false},
        {"one pixel over x-large", ThumbnailFlavor::xLarge, {513, 40}, false},
        {"one pixel over xx-large", ThumbnailFlavor::xxLarge, {1025, 1025}, false},
        {"normal at its size", ThumbnailFlavor::normal, {128, 128}, true},
        {"large at its size", ThumbnailFlavor::large, {256, 171}, true},
        {"x-large at its size", ThumbnailFlavor::xLarge, {512, 341}, true},
        {"xx-large at its size", ThumbnailFlavor::xxLarge, {1024, 1024}, true},
    };
    for (const Case& c : cases) {
        QString file = ThumbnailStore::thumbnailPath(key, c.flavor);
        writeCachedPng(file, key, c.size);
        std::optional<QImage> image = ThumbnailStore::readFresh(key, c.flavor);
        EXPECT_EQ(image.has_value(), c.accepted) << c.what;
        if (image) EXPECT_EQ(image->size(), c.size) << c.what;
        QFile::remove(file);
    }
}

TEST(ThumbnailStore, ReadsNoCacheEntryThatIsNotARegularFile) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString path = folder.addJpeg("a.jpg", {.mtime = 1'600'000'000});
    ThumbnailKey key = ThumbnailKey::forFile(path, 1'600'000'000);
    FileStamp stamp = *FileStamp::of(encodeFileName(path));
    QString thumbnail = ThumbnailStore::thumbnailPath(key, ThumbnailFlavor::normal);
    QString failure = ThumbnailStore::failurePath(key);
    QDir().mkpath(QFileInfo(thumbnail).path());
    QDir().mkpath(QFileInfo(failure).path());
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"FIFO", [](const QString& file) { ASSERT_EQ(mkfifo(QFile::encodeName(file).constData(), 0600), 0); }},
        {"link to /dev/zero", [](const QString& file) { ASSERT_TRUE(QFile::link("/dev/zero", file)); }},
    };
    for (const Case& c : cases) {
        c.make(thumbnail);
        c.make(failure);
        bool found = true;
        EXPECT_TRUE(returnsWithoutBlocking(
            [&] {
                found = ThumbnailStore::readFresh(key, ThumbnailFlavor::normal) ||
                        ThumbnailStore::hasFailure(key, stamp);
            },
            {thumbnail, failure}))
            << c.what;
        EXPECT_FALSE(found) << c.what;
        QFile::remove(thumbnail);
        QFile::remove(failure);
    }
    // The application's loader answers past the FIFO and makes the thumbnail anew.
    ASSERT_EQ(mkfifo(QFile::encodeName(thumbnail).constData(), 0600), 0);
    ThumbnailLoader loader = makeLoader();
    EXPECT_TRUE(loadAll(loader, {test::photoAt(path)}, 20));
}

TEST(ThumbnailStore, NeverChangesAModeThroughASymbolicLink) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder elsewhere;
    ThumbnailKey key = ThumbnailKey::forFile("/photos/a.jpg", 1'600'000'000);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QString root = ThumbnailStore::cacheRoot();
    struct Case {
        const char* what;
        QString link;  // made a link to a folder of mode 0755 elsewhere
        bool written;
    } cases[] = {
        // The cache root may live elsewhere by the user's choice; its target keeps its mode.
        {"cache root", root, true},
        // Below the root a link is refused: no write, and the target is left alone.
        {"normal", root + "/normal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString target = elsewhere.path(QString(c.what).replace(' ', '-'));
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0755), 0);
        QDir(root).removeRecursively();
        QDir().mkpath(QFileInfo(c.link).path());
        ASSERT_TRUE(QFile::link(target, c.link));
        EXPECT_EQ(ThumbnailStore::write(key, ThumbnailFlavor::normal, image, 8, 8, 100), c.written);
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(target).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0755u) << "the link's target was chmodded";
        EXPECT_EQ(ThumbnailStore::readFresh(key, ThumbnailFlavor::normal).has_value(), c.written);
        QFile::remove(c.link);
    }
}

TEST(ThumbnailLoader, RecordsNoFailureForAFileThatCannotBeReadAndTriesItAgain) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString locked = folder.addJpeg("locked.jpg", {.mtime = 1'600'000'000});
    QString fifo = folder.path("fifo.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.root()).mkdir("folder.jpg"));
    QString gone = folder.addJpeg("gone.jpg", {.mtime = 1'600'000'000});
    Photo gonePhoto = test::photoAt(gone);
    QFile::remove(gone);
    struct Case {
        const char* what;
        Photo photo;
    } cases[] = {
        {"FIFO", test::photoAt(fifo)},
        {"folder", test::photoAt(folder.path("folder.jpg"))},
        {"removed after listing", gonePhoto},
        {"no read permission", test::photoAt(locked)},
    };
    // Root reads any file whatever its mode: that case then says nothing.
    bool permissionsHold = geteuid() != 0;
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);
    ThumbnailLoader loader = makeLoader();
    loader.setRetryAfter(300);
    for (const Case& c : cases) {
        if (c.photo.path == locked && !permissionsHold) continue;
        ASSERT_TRUE(loadAll(loader, {c.photo}, 20)) << c.what;
        EXPECT_TRUE(loader.hasFailed(c.photo)) << c.what;
        QString record = ThumbnailStore::failurePath(ThumbnailKey::forFile(c.photo.path, c.photo.modified));
        EXPECT_FALSE(QFileInfo::exists(record)) << c.what << ": recorded as broken";
    }
    // chmod back, and the file back in place: asked again after a while, both have thumbnails.
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0644), 0);
    folder.addJpeg("gone.jpg", {.mtime = 1'600'000'000});
    QTest::qWait(400);
    ASSERT_TRUE(loadAll(loader, {test::photoAt(locked), gonePhoto}));
    EXPECT_TRUE(loader.image(test::photoAt(locked)));
    EXPECT_TRUE(loader.image(gonePhoto)) << "the failure of a file that could not be read was kept";
}

TEST(ThumbnailLoader, AHelperKilledFromOutsideLeavesNoRecord) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString slow = addSlowPhoto(folder, "slow.png");
    ThumbnailLoader loader(TESSEL_BINARY, 1);
    loader.setRetryAfter(300);
    loader.request(test::photoAt(slow), true);
    // As the kernel's out-of-memory killer does: SIGKILL while the helper is on the photo.
    std::vector<pid_t> helpers;
    ASSERT_TRUE(test::waitFor([&] { return !(helpers = runningHelpers()).empty(); }, 10));
    for (pid_t helper : helpers) kill(helper, SIGKILL);
    ASSERT_TRUE(loadAll(loader, {test::photoAt(slow)}));
    if (loader.image(test::photoAt(slow))) GTEST_SKIP() << "the helper finished before it was killed";
    EXPECT_TRUE(loader.hasFailed(test::photoAt(slow)));
    EXPECT_FALSE(hasFailureRecord(slow)) << "a photo recorded as broken for an outside kill";
    // Asked again after a while, it is tried again, by this run and by the next.
    QTest::qWait(400);
    ASSERT_TRUE(loadAll(loader, {test::photoAt(slow)}));
    EXPECT_TRUE(loader.image(test::photoAt(slow)));
    ThumbnailLoader next = makeLoader();
    ASSERT_TRUE(loadAll(next, {test::photoAt(slow)}));
    EXPECT_TRUE(next.image(test::photoAt(slow)));
}

TEST(ThumbnailLoader, AFailureRecordGoesStaleWhenSizeOrChangeTimeMoves) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    const qint64 mtime = 1'600'000'000;
    QByteArray broken("\xFF\xD8\xFF\xE0 not a JPEG at all", 22);
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;  // keeps the mtime
        bool healed;
    } cases[] = {
        {"chmod", [](const QString& path) { chmod(QFile::encodeName(path).constData(), 0640); }, false},
        {"rewritten", [&](const QString& path) { folder.addJpeg(QFileInfo(path).fileName(), {.mtime = mtime}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString path = folder.addBytes(QString(c.what) + ".jpg", broken, mtime);
        QString record = ThumbnailStore::failurePath(ThumbnailKey::forFile(path, mtime));
        {
            ThumbnailLoader loader = makeLoader();
            ASSERT_TRUE(loadAll(loader, {test::photoAt(path)}));
            ASSERT_TRUE(loader.hasFailed(test::photoAt(path)));
        }
        ASSERT_TRUE(readPngFacts(record).ok);
        test::setModificationTime(record, 1'000'000'000);
        c.change(path);
        ASSERT_EQ(test::photoAt(path).modified, mtime);
        ThumbnailLoader loader = makeLoader();
        ASSERT_TRUE(loadAll(loader, {test::photoAt(path)}));
        EXPECT_EQ(loader.image(test::photoAt(path)).has_value(), c.healed);
        // Tried again: a helper looked at the photo (and wrote a new record where it still fails).
        EXPECT_TRUE(c.healed || QFileInfo(record).lastModified().toSecsSinceEpoch() != 1'000'000'000);
    }
}

TEST(ThumbnailHelper, FramesPathsSoThatAnyFileNameGetsItsThumbnail) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QByteArray jpeg = test::jpegBytes({.width = 200, .height = 100});
    std::vector<QByteArray> names{"new\nline.jpg", "tab\tand\nmore.jpg", "latin1-\xE9t\xE9.jpg", "plain.jpg"};
    std::vector<QByteArray> paths;
    for (const QByteArray& name : names) paths.push_back(folder.addBytesNamed(name, jpeg));

    // The helper on its own: one answer per request, each in order.
    QProcess helper;
    helper.start(TESSEL_BINARY, {kThumbnailHelperFlag});
    ASSERT_TRUE(helper.waitForStarted());
    for (const QByteArray& path : paths) helper.write(thumbnailHelperRequest("normal", path));
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.readAllStandardOutput(), QByteArray("ok\nok\nok\nok\n"));
    for (const QByteArray& path : paths) {
        ThumbnailKey key = ThumbnailKey::forNativePath(path, FileStamp::of(path)->modified);
        EXPECT_TRUE(ThumbnailStore::readFresh(key, ThumbnailFlavor::normal)) << path.toHex().toStdString();
    }

    // Through the loader, the library's names (escaped where not UTF-8) lead to the same files.
    QDir(ThumbnailStore::cacheRoot()).removeRecursively();
    std::vector<Photo> photos;
    for (const QByteArray& path : paths) {
        Photo photo = test::photoAt(decodeFileName(path));
        photo.modified = FileStamp::of(path)->modified;
        photos.push_back(photo);
    }
    ThumbnailLoader loader = makeLoader();
    ASSERT_TRUE(loadAll(loader, photos));
    for (const Photo& photo : photos)
        EXPECT_TRUE(loader.image(photo)) << encodeFileName(photo.path).toHex().toStdString();
    // A name that is no text is beyond the temporary folder's own clean-up.
    for (const QByteArray& path : paths) unlink(path.constData());
}

}  // namespace
