// Thumbnails in the freedesktop cache, made by the helper process: the files as another reader
// (libpng) sees them, their pixels against OpenCV's decode, stale entries, failure records, and
// photos that break or hang the helper without harming the application.

#include <cstdio>
#include <map>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <png.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/library/ThumbnailHelper.h"
#include "app/library/ThumbnailLoader.h"
#include "app/library/ThumbnailStore.h"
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

Photo photoAt(const QString& path) {
    Photo photo;
    photo.id = QFileInfo(path).fileName();
    photo.path = path;
    photo.modified = QFileInfo(path).lastModified().toSecsSinceEpoch();
    photo.size = QFileInfo(path).size();
    return photo;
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

TEST(ThumbnailStore, NamesFilesByTheMd5OfTheUri) {
    test::PrivateXdgFolders xdg;
    ThumbnailKey key = ThumbnailKey::forFile("/photos/a b/ü.jpg", 1234);
    EXPECT_EQ(key.uri, "file:///photos/a%20b/%C3%BC.jpg");
    QString md5 = QCryptographicHash::hash(key.uri.toUtf8(), QCryptographicHash::Md5).toHex();
    EXPECT_EQ(ThumbnailStore::thumbnailPath(key, ThumbnailFlavor::normal),
              xdg.cache() + "/thumbnails/normal/" + md5 + ".png");
    EXPECT_EQ(ThumbnailStore::thumbnailPath(key, ThumbnailFlavor::large),
              xdg.cache() + "/thumbnails/large/" + md5 + ".png");
    EXPECT_EQ(ThumbnailStore::failurePath(key),
              xdg.cache() + "/thumbnails/fail/tessel-" + QString(TESSEL_VERSION) + "/" + md5 + ".png");
    EXPECT_EQ(flavorFor(128), ThumbnailFlavor::normal);
    EXPECT_EQ(flavorFor(129), ThumbnailFlavor::large);
}

TEST(ThumbnailLoader, WritesFreedesktopThumbnailsThatAnotherReaderAccepts) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    // 600 x 400, turned by EXIF orientation 6: upright it is 400 x 600.
    QString turned =
        folder.addJpeg("turned.jpg", {.orientation = 6, .width = 600, .height = 400, .mtime = 1'600'000'000});
    QString plain = folder.addJpeg("plain.jpg", {.width = 1000, .height = 500, .mtime = 1'600'000'001});
    QString png = folder.addPng("flat.png", 300, 300, 1'600'000'002);
    std::vector<Photo> photos{photoAt(turned), photoAt(plain), photoAt(png)};
    ThumbnailLoader loader = makeLoader();
    loader.setFlavor(ThumbnailFlavor::large);
    ASSERT_TRUE(loadAll(loader, photos));

    struct Expected {
        int width, height;
    } expected[] = {{171, 256}, {256, 128}, {256, 256}};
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
    cv::resize(reference, reference, cv::Size(171, 256), 0, 0, cv::INTER_AREA);
    QImage thumbnail = loader.image(photos[0])->convertToFormat(QImage::Format_RGB888).rgbSwapped();
    cv::Mat ours(thumbnail.height(), thumbnail.width(), CV_8UC3, thumbnail.bits(), size_t(thumbnail.bytesPerLine()));
    cv::Mat difference;
    cv::absdiff(ours, reference, difference);
    EXPECT_LT(cv::mean(difference)[0] + cv::mean(difference)[1] + cv::mean(difference)[2], 3 * 4.0)
        << "mean difference per channel within 4 levels";
}

TEST(ThumbnailLoader, AChangeOfCellSizeAsksAgainAtTheNewSize) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    std::vector<Photo> photos;
    for (int i = 0; i < 6; ++i)
        photos.push_back(photoAt(folder.addJpeg(QString("p%1.jpg").arg(i), {.width = 600, .height = 600})));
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
        ASSERT_TRUE(loadAll(loader, {photoAt(path)}));
    }
    QString file = ThumbnailStore::thumbnailPath(ThumbnailKey::forFile(path, 1'600'000'000), ThumbnailFlavor::normal);
    ASSERT_TRUE(QFileInfo::exists(file));

    // Fresh: answered from the cache, the file is not written again.
    QDateTime written = QFileInfo(file).lastModified();
    test::setModificationTime(file, 1'000'000'000);
    {
        ThumbnailLoader loader = makeLoader();
        ASSERT_TRUE(loadAll(loader, {photoAt(path)}));
        EXPECT_EQ(QFileInfo(file).lastModified().toSecsSinceEpoch(), 1'000'000'000);
    }
    // Stale: the photo's mtime moved on, so the entry is made again with the new MTime.
    test::setModificationTime(path, 1'650'000'000);
    ThumbnailLoader loader = makeLoader();
    ASSERT_TRUE(loadAll(loader, {photoAt(path)}));
    EXPECT_EQ(readPngFacts(file).texts["Thumb::MTime"], "1650000000");
    EXPECT_TRUE(loader.image(photoAt(path)));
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
        ASSERT_TRUE(loadAll(loader, {photoAt(broken), photoAt(good)}));
        EXPECT_TRUE(loader.hasFailed(photoAt(broken)));
        EXPECT_TRUE(loader.image(photoAt(good)));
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
        ASSERT_TRUE(loadAll(loader, {photoAt(broken)}));
        EXPECT_TRUE(loader.hasFailed(photoAt(broken)));
        EXPECT_EQ(QFileInfo(ThumbnailStore::failurePath(key)).lastModified().toSecsSinceEpoch(), 1'000'000'000);
    }
    // The file is fixed: its new mtime makes it worth a try.
    folder.addJpeg("broken.jpg", {.mtime = 1'700'000'000});
    ThumbnailLoader loader = makeLoader();
    ASSERT_TRUE(loadAll(loader, {photoAt(broken)}));
    EXPECT_TRUE(loader.image(photoAt(broken)));
}

TEST(ThumbnailLoader, AHostilePhotoEndsOnlyTheHelper) {
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    // A PNG whose decode wants a gigabyte for 16384 x 16384 pixels: the helper's address space,
    // held at 512 MiB here so that the outcome does not hang on how the allocator lays the
    // buffers out, runs out and it dies. A "photo" that never finishes reading (a FIFO nobody writes): the
    // helper is ended after its time allowance. The application goes on, records each failure,
    // and a good photo queued behind still gets its thumbnail from a new helper.
    cv::Mat huge(16384, 16384, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    std::vector<uchar> bomb;
    cv::imencode(".png", huge, bomb);
    huge.release();
    QString big =
        folder.addBytes("bomb.png", QByteArray(reinterpret_cast<const char*>(bomb.data()), qsizetype(bomb.size())));
    QString hang = folder.path("hang.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(hang).constData(), 0600), 0);
    QString good = folder.addJpeg("good.jpg");
    struct Case {
        const char* what;
        QString path;
        int timeoutMs;
    } cases[] = {{"memory bomb", big, ThumbnailLoader::kHelperTimeoutMs}, {"endless read", hang, 1500}};
    qputenv(kHelperAddressSpaceVariable, QByteArray::number(qint64(512) << 20));
    for (const Case& c : cases) {
        ThumbnailLoader loader(TESSEL_BINARY, 1);
        loader.setHelperTimeout(c.timeoutMs);
        ASSERT_TRUE(loadAll(loader, {photoAt(c.path), photoAt(good)}, 60)) << c.what;
        EXPECT_TRUE(loader.hasFailed(photoAt(c.path))) << c.what;
        EXPECT_TRUE(loader.image(photoAt(good))) << c.what;
        PngFacts record =
            readPngFacts(ThumbnailStore::failurePath(ThumbnailKey::forFile(c.path, photoAt(c.path).modified)));
        EXPECT_TRUE(record.ok) << c.what;
        QFile::remove(ThumbnailStore::thumbnailPath(ThumbnailKey::forFile(good, photoAt(good).modified),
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
        ASSERT_TRUE(loadAll(loader, {photoAt(a), photoAt(b)}, 10));
        EXPECT_TRUE(loader.hasFailed(photoAt(a)) && loader.hasFailed(photoAt(b)));
        EXPECT_EQ(loader.outstanding(), 0);
        for (const QString& path : {a, b})
            EXPECT_FALSE(QFileInfo::exists(ThumbnailStore::failurePath(ThumbnailKey::forFile(path, photoAt(path).modified))))
                << "a photo recorded as broken for a missing helper";
    }
    // The same photos with a working helper.
    ThumbnailLoader loader = makeLoader();
    ASSERT_TRUE(loadAll(loader, {photoAt(a), photoAt(b)}));
    EXPECT_TRUE(loader.image(photoAt(a)) && loader.image(photoAt(b)));
}

}  // namespace
