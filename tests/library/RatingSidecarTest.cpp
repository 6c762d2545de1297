// Ratings kept in "photo.jpg.xmp" sidecars: every rating reads back through Exiv2's own parser,
// another tool's properties survive a rating, the photo itself is never written, and sidecars
// that are FIFOs, folders, oversized or not XMP neither hang a read nor get replaced.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/library/RatingSidecar.h"
#include "engine/io/ZrPropertyBlocks.h"
#include "engine/io/ZrXmpLimits.h"

namespace {

std::string readBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
}

// The sidecar as Exiv2 itself reads it, independent of the code under test.
Exiv2::XmpData parsed(const std::string& path) {
    zr::io::initialiseExiv2();
    Exiv2::XmpData xmp;
    EXPECT_EQ(Exiv2::XmpParser::decode(xmp, readBytes(path)), 0) << path;
    return xmp;
}

std::string value(const Exiv2::XmpData& xmp, const char* key) {
    auto found = xmp.findKey(Exiv2::XmpKey(key));
    return found == xmp.end() ? std::string("(none)") : found->toString();
}

// A sidecar as another photo tool leaves it: a label, keywords, a history of its own namespace.
const char* const kOtherToolsSidecar = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:otherdev="http://example.org/otherdev/1.0/"
   xmp:Label="Blue"
   xmp:Rating="1"
   otherdev:history="exposure +0.7; crop 3:2">
   <dc:subject>
    <rdf:Bag>
     <rdf:li>harbour</rdf:li>
     <rdf:li>evening</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";

class RatingSidecar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writeBytes(photo, kPhotoBytes);
    }

    QTemporaryDir dir;
    std::string photo = dir.filePath("IMG_0001.jpg").toStdString();
    std::string sidecar = photo + ".xmp";
    const std::string kPhotoBytes = std::string("\xFF\xD8\xFF\xD9", 4);
};

TEST_F(RatingSidecar, EveryRatingReadsBackThroughExiv2AndThePhotoStaysUntouched) {
    EXPECT_EQ(ratingSidecarPath(photo), dir.filePath("IMG_0001.jpg.xmp").toStdString());
    EXPECT_EQ(readRating(photo).rating, kUnrated);
    EXPECT_TRUE(readRating(photo).failure.empty()) << "no sidecar is no failure";
    for (int rating : {5, 1, kRejected, 0, 3}) {
        ASSERT_EQ(writeRating(photo, rating), "") << rating;
        EXPECT_EQ(value(parsed(sidecar), "Xmp.xmp.Rating"), std::to_string(rating));
        RatingRead read = readRating(photo);
        EXPECT_EQ(read.rating, rating);
        EXPECT_EQ(read.failure, "");
    }
    EXPECT_EQ(readBytes(photo), kPhotoBytes);
    for (int outOfRange : {-2, 6}) EXPECT_NE(writeRating(photo, outOfRange), "") << outOfRange;
    EXPECT_EQ(readRating(photo).rating, 3);
}

TEST_F(RatingSidecar, AnotherToolsPropertiesSurviveARating) {
    writeBytes(sidecar, kOtherToolsSidecar);
    EXPECT_EQ(readRating(photo).rating, 1);
    ASSERT_EQ(writeRating(photo, 4), "");
    Exiv2::XmpData xmp = parsed(sidecar);
    EXPECT_EQ(value(xmp, "Xmp.xmp.Rating"), "4");
    EXPECT_EQ(value(xmp, "Xmp.xmp.Label"), "Blue");
    EXPECT_EQ(value(xmp, "Xmp.dc.subject"), "harbour, evening");
    EXPECT_EQ(value(xmp, "Xmp.otherdev.history"), "exposure +0.7; crop 3:2");
    // Replaced by a rename, so no temporary is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(RatingSidecar, RatingsOtherToolsWriteAreReadAsWholeStars) {
    struct Case {
        const char* written;
        int rating;
        bool failure;
    } cases[] = {
        {"2.5", 2, false}, {"7", 5, false}, {"-1", kRejected, false}, {"0", kUnrated, false}, {"high", kUnrated, true},
    };
    for (const Case& c : cases) {
        writeBytes(sidecar, std::string(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
                                        R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                                        R"(<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating=")") +
                                c.written + R"("/></rdf:RDF></x:xmpmeta>)");
        RatingRead read = readRating(photo);
        EXPECT_EQ(read.rating, c.rating) << c.written;
        EXPECT_EQ(!read.failure.empty(), c.failure) << c.written << ": " << read.failure;
    }
}

TEST_F(RatingSidecar, UntrustedSidecarsAreNeitherHungOnNorReplaced) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
        {"a link to a device", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
        {"larger than any XMP packet",
         [](const std::string& path) { writeBytes(path, std::string(zr::io::kMaxXmpBytes + 1, ' ')); }},
        {"not XMP", [](const std::string& path) { writeBytes(path, "<x:xmpmeta><rdf:RDF><unclosed"); }},
        {"binary", [](const std::string& path) { writeBytes(path, std::string("\x00\xFF\x10garbage", 10)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(sidecar.c_str());
        ::rmdir(sidecar.c_str());
        c.make(sidecar);
        struct stat before {};
        ASSERT_EQ(::lstat(sidecar.c_str(), &before), 0);
        std::string bytesBefore = S_ISREG(before.st_mode) ? readBytes(sidecar) : std::string();

        RatingRead read = readRating(photo);
        EXPECT_EQ(read.rating, kUnrated);
        EXPECT_NE(read.failure.find(sidecar), std::string::npos) << read.failure;
        std::string failure = writeRating(photo, 5);
        EXPECT_NE(failure.find("left as it is"), std::string::npos) << failure;

        struct stat after {};
        ASSERT_EQ(::lstat(sidecar.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
        if (S_ISREG(before.st_mode)) EXPECT_EQ(readBytes(sidecar) == bytesBefore, true);
    }
    EXPECT_EQ(readBytes(photo), kPhotoBytes);
}

}  // namespace
