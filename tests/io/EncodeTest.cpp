// Encoding: the extension table, bad buffers, pixels and metadata read back by independent
// readers (OpenCV, Exiv2), the colour profile, and the atomic write.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <turbojpeg.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/io/ZrImageIO.h"
#include "tests/io/IoFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

using iotest::TempFolder;

// Tells the format from the leading bytes, so a test judges the content and not the extension.
// Each size check comes before the indexing it guards, and a file that is short or empty gives
// "other". In a HEIC file the first four bytes are a box length, so the comparison starts at byte
// 4 and covers the box type and the brand together; a different brand also gives "other".
std::string magicOf(const std::string& path) {
    std::vector<uint8_t> bytes = iotest::readBytes(path);
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8) return "jpeg";
    if (bytes.size() >= 8 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') return "png";
    if (bytes.size() >= 12 && std::memcmp(bytes.data() + 4, "ftypheic", 8) == 0) return "heic";
    return "other";
}

// Extensions match without regard to case, and the file keeps the name it was given.
TEST(EncodeExtension, TableMatchedInAnyCase) {
    struct Case {
        const char* name;
        const char* type;   // written type, or empty when rejected
        // Null for accepted names. Only the rejected branch turns it into a std::string, which a
        // null pointer would break.
        const char* line;
    };
    // The last extension decides, so "photo.png.bak" is refused as .bak. A name without one is
    // refused with a line that ends in the space after "extension".
    const Case cases[] = {
        {"photo.heic", "heic", nullptr},
        {"photo.png", "png", nullptr},
        {"photo.jpg", "jpeg", nullptr},
        {"photo.jpeg", "jpeg", nullptr},
        {"photo.JPG", "jpeg", nullptr},
        {"photo.Jpeg", "jpeg", nullptr},
        {"photo.HEIC", "heic", nullptr},
        {"photo.heif", "", "E Unexpecter file extension .heif"},
        {"photo.tif", "", "E Unexpecter file extension .tif"},
        {"photo.png.bak", "", "E Unexpecter file extension .bak"},
        {"photo", "", "E Unexpecter file extension "},
    };
    const cv::Mat picture = iotest::testPicture(32, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that names() can be compared with the complete list of
        // what this one call left behind.
        TempFolder folder;
        test::LogCapture log;
        const std::string path = folder.path(c.name);
        const bool accepted = *c.type != '\0';
        EXPECT_EQ(encodeImageFile(picture, ZrMetadata(), path), accepted);
        if (accepted) {
            EXPECT_TRUE(log.lines().empty());
            EXPECT_EQ(magicOf(path), c.type);
            // Comparing the whole listing catches a leftover temporary file as well as a name
            // whose case was changed, such as photo.JPG becoming photo.jpg.
            EXPECT_EQ(folder.names(), std::vector<std::string>{c.name});
        } else {
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
            EXPECT_TRUE(folder.names().empty());
        }
    }
}

// JPEG quality and chroma are the caller's to choose; the defaults are quality 90 and 4:2:0.
TEST(EncodeOptions, JpegQualityAndChromaReachTheFile) {
    TempFolder folder;
    const cv::Mat picture = iotest::testPicture(64, 48);
    struct Case {
        const char* name;
        ZrEncodeOptions options;
        int subsampling;  // TurboJPEG's TJSAMP_*
    };
    // The order matters: the size comparisons after the loop use index 0 for the default, 1 for
    // quality 40 and 2 for quality 100.
    const Case cases[] = {
        {"default", {}, TJSAMP_420},
        {"quality 40", {40, ZrChroma::subsampled420}, TJSAMP_420},
        {"quality 100, 4:4:4", {100, ZrChroma::full444}, TJSAMP_444},
    };
    std::vector<size_t> sizes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path(std::string(c.name) + ".jpg");
        ASSERT_TRUE(encodeImageFile(picture, ZrMetadata(), path, c.options));
        const std::vector<uint8_t> bytes = iotest::readBytes(path);
        sizes.push_back(bytes.size());
        tjhandle handle = tjInitDecompress();
        // Subsampling starts at -1 because 0 is TJSAMP_444: if the header could not be read, a
        // zero would pass for the 4:4:4 case.
        int width = 0, height = 0, subsampling = -1, colourspace = 0;
        // Reads only the header, which is enough for the chroma layout. EXPECT instead of ASSERT
        // lets the test go on to tjDestroy when the call fails.
        EXPECT_EQ(tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling, &colourspace), 0);
        tjDestroy(handle);
        EXPECT_EQ(subsampling, c.subsampling);
        // The decoded pixels against the source: closer at higher quality.
        cv::Mat decoded = cv::imread(path, cv::IMREAD_COLOR), expected;
        cv::cvtColor(picture, expected, cv::COLOR_BGRA2BGR);
        // The default of 90 and the explicit 100 must exceed 38 dB, quality 40 only 30 dB.
        EXPECT_GT(iotest::psnr(decoded, expected), c.options.jpegQuality >= 90 ? 38 : 30);
    }
    EXPECT_LT(sizes[1], sizes[0]);
    EXPECT_GT(sizes[2], sizes[0]);

    test::LogCapture log;
    std::string reason;
    // 0 is the first value below the range. The refusal has to reach the caller as text through
    // reason, and no file may be created on the way.
    EXPECT_FALSE(encodeImageFile(picture, ZrMetadata(), folder.path("zero.jpg"), {0, ZrChroma::subsampled420}, &reason));
    EXPECT_EQ(reason, "JPEG quality 0 is outside 1..100");
    EXPECT_FALSE(std::filesystem::exists(folder.path("zero.jpg")));
}

TEST(EncodeBuffer, OnlyContinuousEightBitBgraIsWritten) {
    const cv::Mat picture = iotest::testPicture(32, 24);
    struct Case {
        const char* name;
        cv::Mat buffer;
    };
    // The region shares the rows of the 32-pixel-wide picture: each of its rows holds 10 pixels
    // but the next starts 32 pixels further on, so the Mat is not continuous although its type is
    // right.
    const Case cases[] = {
        {"empty", cv::Mat()},
        {"three channels", cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(9))},
        {"sixteen bits", cv::Mat(4, 4, CV_16UC4, cv::Scalar::all(9))},
        {"region with gaps", picture(cv::Rect(2, 2, 10, 10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        test::LogCapture log;
        // The folder exists and .png is an accepted extension, so the buffer is the only thing
        // left to refuse.
        EXPECT_FALSE(encodeImageFile(c.buffer, ZrMetadata(), folder.path("out.png")));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"E Unable to create CGImage"});
        EXPECT_TRUE(folder.names().empty());
    }
    test::LogCapture log;
    // Here the picture is good and the folder is missing, so the failure belongs to the
    // destination and has a line of its own.
    EXPECT_FALSE(encodeImageFile(picture, ZrMetadata(), "/nonexistent-folder/out.png"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"E Unable to create image destination"});
}

TEST(EncodePixels, EachTypeDecodesToWhatWasWritten) {
    struct Case {
        const char* name;
        int width, height;
        bool alpha;
        double minimumPsnr;  // 0: exact
    };
    // The 63 x 47 case makes sure that odd sides come back at their exact size, with no row or
    // column of padding.
    const Case cases[] = {
        {"out.png", 40, 30, false, 0},
        {"out.png", 40, 30, true, 0},
        {"out.jpg", 40, 30, false, 32},
        {"out.heic", 64, 48, false, 30},
        {"out.heic", 63, 47, false, 30},
        {"out.heic", 64, 48, true, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.width << "x" << c.height << (c.alpha ? " alpha" : ""));
        TempFolder folder;
        cv::Mat picture = iotest::testPicture(c.width, c.height);
        // Alpha rises with x and stays below 255 at the widths used: 60 + 3 * 39 = 177 at 40 wide
        // and 60 + 3 * 63 = 249 at 64 wide. From x = 66 the cast would wrap around, and at x = 65
        // the pixel would be opaque.
        if (c.alpha)
            for (int y = 0; y < picture.rows; ++y)
                for (int x = 0; x < picture.cols; ++x) picture.at<cv::Vec4b>(y, x)[3] = static_cast<uint8_t>(60 + 3 * x);
        const std::string path = folder.path(c.name);
        ASSERT_TRUE(encodeImageFile(picture, ZrMetadata(), path));
        cv::Mat decoded;
        ZrMetadata metadata;
        ASSERT_TRUE(decodeImageFile(path, decoded, metadata));
        ASSERT_EQ(decoded.cols, c.width);
        ASSERT_EQ(decoded.rows, c.height);
        // An opaque image is written without alpha.
        ASSERT_EQ(decoded.channels(), c.alpha ? 4 : 3);
        cv::Mat expected;
        // The engine's decodeImageFile returns red first, while the picture is blue first, so the
        // expectation is reordered and loses its alpha when the case is opaque.
        cv::cvtColor(picture, expected, c.alpha ? cv::COLOR_BGRA2RGBA : cv::COLOR_BGRA2RGB);
        if (c.minimumPsnr == 0)
            EXPECT_EQ(iotest::maxDifference(decoded, expected), 0);
        else
            EXPECT_GT(iotest::psnr(decoded, expected), c.minimumPsnr);
        if (magicOf(path) != "heic") {
            // A second reader, so that an error made alike by the engine's encoder and decoder
            // cannot cancel out. IMREAD_UNCHANGED keeps the alpha channel of a PNG, which the
            // default mode would drop.
            cv::Mat independent = cv::imread(path, cv::IMREAD_UNCHANGED);
            // This shares the picture's pixels at first. The conversion below has another channel
            // count, so OpenCV allocates a new buffer and the picture stays as it was.
            cv::Mat bgrOrBgra = picture;
            if (!c.alpha) cv::cvtColor(picture, bgrOrBgra, cv::COLOR_BGRA2BGR);
            if (c.minimumPsnr == 0)
                EXPECT_EQ(iotest::maxDifference(independent, bgrOrBgra), 0);
            else
                EXPECT_GT(iotest::psnr(independent, bgrOrBgra), c.minimumPsnr);
        }
    }
}

// A camera-like source: EXIF of every group, XMP with its own orientation, and an RGB profile.
struct Source {
    std::string path;
    // Kept beside the path so that tests can compare the profile of a saved file with these bytes.
    std::vector<uint8_t> icc = iotest::iccProfile("RGB ", 7);
};

Source cameraJpeg(const TempFolder& folder) {
    Source source;
    source.path = folder.path("camera.jpg");
    cv::Mat bgr;
    cv::cvtColor(iotest::testPicture(40, 30), bgr, cv::COLOR_BGRA2BGR);
    iotest::writeWithOpenCv(source.path, bgr);
    // The values are chosen so that a save shows. Orientation 6 turns the stored 40 x 30 pixels
    // into 30 x 40 on load, PixelXDimension is then out of date, and PixelYDimension is absent.
    // The original and digitized dates start out equal, so changing the second reveals whether the
    // first was touched.
    iotest::setExif(source.path,
                    {{"Exif.Image.Make", "Acme"},
                     {"Exif.Image.Model", "Model One"},
                     {"Exif.Image.Orientation", "6"},
                     {"Exif.Image.DateTime", "2020:01:02 03:04:05"},
                     {"Exif.Photo.DateTimeOriginal", "2020:01:02 03:04:05"},
                     {"Exif.Photo.DateTimeDigitized", "2020:01:02 03:04:05"},
                     {"Exif.Photo.ExposureTime", "1/125"},
                     {"Exif.Photo.PixelXDimension", "40"},
                     {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                     {"Exif.GPSInfo.GPSLatitude", "35/1 40/1 1234/100"},
                     {"Exif.GPSInfo.GPSAltitude", "1500/10"}},
                    source.icc);
    auto image = Exiv2::ImageFactory::open(source.path);
    // Needed before writeMetadata, which writes what the image object holds: without this read,
    // the EXIF just set would be lost when the XMP is added.
    image->readMetadata();
    image->xmpData()["Xmp.tiff.Orientation"] = "6";
    image->xmpData()["Xmp.dc.title"] = "A title";
    image->writeMetadata();
    return source;
}

// What a save does to the loaded metadata before encoding.
void prepareForSave(ZrMetadata& metadata, const cv::Mat& bgra) {
    // Call this after the load, which has already turned the pixels upright. An orientation of 6
    // left in place would make readers turn them a second time.
    metadata.setOrientation(1);
    // The size comes from the turned buffer: the 40 x 30 camera picture is recorded as 30 x 40.
    metadata.setPixelSize(bgra.cols, bgra.rows);
    metadata.setDateTimeDigitized("2021:03:07 09:05:02");
}

// Gives an empty string when the key is absent, so a missing tag and an empty value look the same
// to the caller.
std::string xmpTag(const std::string& path, const std::string& key) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    auto found = image->xmpData().findKey(Exiv2::XmpKey(key));
    return found == image->xmpData().end() ? std::string() : found->toString();
}

TEST(EncodeMetadata, TheLoadedPropertiesAreWrittenBackDescribingTheNewPixels) {
    TempFolder folder;
    const Source source = cameraJpeg(folder);
    for (const char* name : {"saved.jpg", "saved.png", "saved.heic"}) {
        SCOPED_TRACE(name);
        ZrMetadata metadata;
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(source.path, metadata, bgra));
        // The file stores 40 columns; 30 here shows that the load applied the orientation, without
        // which the checks below would prove nothing.
        ASSERT_EQ(bgra.cols, 30);
        prepareForSave(metadata, bgra);
        const std::string path = folder.path(name);
        ASSERT_TRUE(encodeImageFile(bgra, metadata, path));
        EXPECT_EQ(iotest::exifTag(path, "Exif.Image.Orientation"), "1");
        EXPECT_EQ(iotest::exifTag(path, "Exif.Photo.PixelXDimension"), "30");
        EXPECT_EQ(iotest::exifTag(path, "Exif.Photo.PixelYDimension"), "40");
        // Only the digitized date takes the time of the save; the original date, checked next,
        // must keep the camera's value.
        EXPECT_EQ(iotest::exifTag(path, "Exif.Photo.DateTimeDigitized"), "2021:03:07 09:05:02");
        EXPECT_EQ(iotest::exifTag(path, "Exif.Photo.DateTimeOriginal"), "2020:01:02 03:04:05");
        EXPECT_EQ(iotest::exifTag(path, "Exif.Image.Make"), "Acme");
        EXPECT_EQ(iotest::exifTag(path, "Exif.Image.Model"), "Model One");
        EXPECT_EQ(iotest::exifTag(path, "Exif.Photo.ExposureTime"), "1/125");
        EXPECT_EQ(iotest::exifTag(path, "Exif.GPSInfo.GPSLatitude"), "35/1 40/1 1234/100");
        EXPECT_EQ(iotest::exifTag(path, "Exif.GPSInfo.GPSAltitude"), "1500/10");

        // Read back by the engine: the same dictionary, the XMP and the profile carried along.
        ZrMetadata reread;
        cv::Mat again;
        ASSERT_TRUE(loadOrientedImage(path, reread, again));
        // Still 30 columns: had the old orientation been written, this second load would have
        // turned the picture back to 40.
        EXPECT_EQ(again.cols, 30);
        EXPECT_EQ(reread.orientation(), 1);
        EXPECT_EQ(reread.blocks().icc, source.icc);
        EXPECT_NE(reread.blocks().xmp.find("A title"), std::string::npos);
        // ASSERT, because the next line dereferences the child. Inside the group the keys have
        // lost their GPS prefix, so GPSLatitudeRef is found as LatitudeRef.
        ASSERT_NE(reread.properties()->child("{GPS}"), nullptr);
        EXPECT_EQ(reread.properties()->child("{GPS}")->text("LatitudeRef"), "N");
        if (magicOf(path) != "heic") {
            EXPECT_EQ(iotest::exifIcc(path), source.icc);
            // A reader that trusts XMP over EXIF must not turn the upright pixels again.
            EXPECT_EQ(xmpTag(path, "Xmp.tiff.Orientation"), "1");
        }
    }
}

// The chunk types of a PNG file, in order.
std::vector<std::string> pngChunks(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> chunks;
    // Starts behind the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and
    // a 4-byte checksum, hence the step of 12 + length: an IHDR of 13 bytes at 8 puts the next
    // chunk at 33. The condition keeps the length and type inside the buffer, and a length that
    // runs past the end stops the walk.
    for (size_t at = 8; at + 8 <= bytes.size();) {
        // Big-endian. The top byte is widened before its shift, since a value of 128 or more moved
        // up by 24 bits would not fit an int.
        const size_t length = (size_t(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        chunks.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        at += 12 + length;
    }
    return chunks;
}

// A PNG may hold one eXIf chunk, and only before the image data (pngcheck refuses a second).
TEST(EncodeMetadata, PngCarriesOneExifChunkBeforeTheImageData) {
    TempFolder folder;
    const Source source = cameraJpeg(folder);
    ZrMetadata metadata;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(source.path, metadata, bgra));
    prepareForSave(metadata, bgra);
    const std::string path = folder.path("saved.png");
    ASSERT_TRUE(encodeImageFile(bgra, metadata, path));
    const std::vector<std::string> chunks = pngChunks(iotest::readBytes(path));
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "eXIf"), 1);
    const auto exif = std::find(chunks.begin(), chunks.end(), "eXIf");
    const auto data = std::find(chunks.begin(), chunks.end(), "IDAT");
    // The image data may be split over several IDAT chunks; find returns the first, so being ahead
    // of it means being ahead of them all.
    EXPECT_LT(exif - chunks.begin(), data - chunks.begin());
    // Calling back() on an empty vector is undefined, so an unreadable file has to stop the test
    // here.
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back(), "IEND");
}

TEST(EncodeMetadata, TheDateIsWrittenOnlyIntoAnExistingExifGroup) {
    TempFolder folder;
    const std::string source = folder.path("plain.png");
    iotest::writeWithOpenCv(source, iotest::testPicture(20, 10));
    iotest::setExif(source, {{"Exif.Image.Make", "Acme"}});
    ZrMetadata metadata;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(source, metadata, bgra));
    // The precondition of the test: a file with nothing but Exif.Image.Make loads without an
    // {Exif} group, so setDateTimeDigitized finds none to write into.
    ASSERT_EQ(metadata.properties()->child("{Exif}"), nullptr);
    prepareForSave(metadata, bgra);
    for (const char* name : {"saved.jpg", "saved.png"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.path(name);
        ASSERT_TRUE(encodeImageFile(bgra, metadata, path));
        EXPECT_EQ(iotest::exifTag(path, "Exif.Image.Make"), "Acme");
        EXPECT_EQ(iotest::exifTag(path, "Exif.Image.Orientation"), "1");
        // Unlike the date, the pixel size is written even though the loaded file had no {Exif}
        // group.
        EXPECT_EQ(iotest::exifTag(path, "Exif.Photo.PixelXDimension"), "20");
        EXPECT_EQ(iotest::exifTag(path, "Exif.Photo.DateTimeDigitized"), "");
    }
    // No dictionary at all: no EXIF is written.
    const std::string bare = folder.path("bare.jpg");
    ASSERT_TRUE(encodeImageFile(bgra, ZrMetadata(), bare));
    auto image = Exiv2::ImageFactory::open(bare);
    image->readMetadata();
    EXPECT_TRUE(image->exifData().empty());
}

TEST(EncodeMetadata, OnlyAnRgbProfileIsEmbedded) {
    struct Case {
        const char* colourSpace;
        bool embedded;
    };
    // The colour space field of an ICC header is four characters long, which is why "RGB " carries
    // a trailing space.
    const Case cases[] = {{"RGB ", true}, {"GRAY", false}, {"CMYK", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colourSpace);
        TempFolder folder;
        ZrMetadata metadata;
        ZrProperties properties;
        metadata.setProperties(&properties);
        ZrMetadataBlocks blocks;
        blocks.icc = iotest::iccProfile(c.colourSpace, 3);
        metadata.setBlocks(blocks);
        const cv::Mat picture = iotest::testPicture(16, 16);
        for (const char* name : {"out.jpg", "out.png", "out.heic"}) {
            const std::string path = folder.path(name);
            // A profile of the wrong kind must not fail the save; the picture is written and only
            // the profile is left out.
            ASSERT_TRUE(encodeImageFile(picture, metadata, path)) << name;
            cv::Mat decoded;
            ZrMetadata reread;
            ASSERT_TRUE(decodeImageFile(path, decoded, reread));
            EXPECT_EQ(reread.blocks().icc, c.embedded ? blocks.icc : std::vector<uint8_t>()) << name;
        }
    }
}

// Writes in a child whose file size limit stops the encoder part way; the parent then looks at
// the folder. A size limit stops root as well, where a read-only folder would not.
int saveWithSizeLimit(const cv::Mat& picture, const std::string& path, rlim_t limit) {
    // The limit is set in a child because it holds for the whole process and, with the hard limit
    // lowered too, an ordinary user could not raise it again. The captured log stays in the child
    // as well, so the outcome travels in the exit status: 0 failed with the expected line, 2 saved
    // after all, 3 failed without that line.
    pid_t child = fork();
    if (child == 0) {
        // By default this signal kills the process at the limit. Ignored, the write returns an
        // error instead, and the encoder gets to run its own cleanup, which is what the test looks
        // at.
        signal(SIGXFSZ, SIG_IGN);
        rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        test::LogCapture log;
        bool saved = encodeImageFile(picture, ZrMetadata(), path);
        bool logged = log.contains("E Unable to add CGImage to imageDestination");
        // _exit skips the exit handlers and the stdio buffers copied from the parent, so the test
        // runner's pending output is not printed twice.
        _exit(saved ? 2 : logged ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which cannot be mistaken for the expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A replaced file keeps its permissions and, where the user may set them, its owner and group;
// a new one gets the permissions the umask leaves.
TEST(EncodeAtomic, AReplacedFileKeepsItsModeAndOwner) {
    TempFolder folder;
    const cv::Mat picture = iotest::testPicture(32, 24);
    const std::string kept = folder.path("private.jpg");
    iotest::writeBytes(kept, {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    const bool superuser = ::geteuid() == 0;
    // Only the superuser may give a file to someone else; anyone keeps their own.
    const uid_t owner = superuser ? 4321 : ::geteuid();
    const gid_t group = superuser ? 4321 : ::getegid();
    // Ordinary users hand the file to themselves, which is allowed and changes nothing; as
    // superuser the ids differ from the process's own, so a replacement that forgot them would
    // show.
    ASSERT_EQ(::chown(kept.c_str(), owner, group), 0);
    ASSERT_TRUE(encodeImageFile(picture, ZrMetadata(), kept));
    struct stat status {};
    ASSERT_EQ(::stat(kept.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_NE(iotest::readBytes(kept).size(), 3u) << "the file was not replaced";

    // A file created with 0666 under this umask ends up as 0640. The umask belongs to the whole
    // process, so the result is stored and the old value put back before an ASSERT can leave the
    // test.
    const mode_t previous = ::umask(027);
    const std::string fresh = folder.path("fresh.png");
    const bool written = encodeImageFile(picture, ZrMetadata(), fresh);
    ::umask(previous);
    ASSERT_TRUE(written);
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(EncodeAtomic, AFailedWriteLeavesNoFileAndTheOldOneIntact) {
    // Random pixels hardly compress: 800 x 600 x 4 is 1,920,000 bytes raw, so both formats run
    // well past the limit of 65,536 and stop in the middle of writing. The upper bound of randu is
    // exclusive, so 256 covers every byte value.
    cv::Mat noise(600, 800, CV_8UC4);
    cv::randu(noise, 0, 256);
    for (const char* name : {"photo.png", "photo.jpg"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const std::string path = folder.path(name);
        const std::vector<uint8_t> original = {'o', 'l', 'd'};
        iotest::writeBytes(path, original);
        EXPECT_EQ(saveWithSizeLimit(noise, path, 64 * 1024), 0);
        // The listing must hold the old file alone; a partly written temporary file would appear
        // as a second name.
        EXPECT_EQ(folder.names(), std::vector<std::string>{name});
        EXPECT_EQ(iotest::readBytes(path), original);

        const std::string fresh = folder.path(std::string("new-") + name);
        // The same failure with no old file at the target: the listing must not change, so neither
        // the new name nor a temporary one may appear.
        EXPECT_EQ(saveWithSizeLimit(noise, fresh, 64 * 1024), 0);
        EXPECT_EQ(folder.names(), std::vector<std::string>{name});

        // Without the limit the same save replaces the old file whole.
        ASSERT_TRUE(encodeImageFile(noise, ZrMetadata(), path));
        EXPECT_EQ(folder.names(), std::vector<std::string>{name});
        cv::Mat decoded;
        ZrMetadata metadata;
        // Decoding to the full width shows that the 3-byte placeholder was replaced by a complete
        // image and that the earlier failures came from the limit.
        ASSERT_TRUE(decodeImageFile(path, decoded, metadata));
        EXPECT_EQ(decoded.cols, 800);
    }
}

}  // namespace
