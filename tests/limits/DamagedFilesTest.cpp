// Truncated and corrupt files of every format the loader reads, and EXIF blocks whose offsets
// lie. A damaged file either fails with an error line, leaving the engine's previous image and
// the file itself as they were, or (when the damage is where no decoder can see it) loads as a
// well-formed image. Lying metadata never costs the photo: the pixels load, without properties
// if need be, and saving them again works.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/api/Engine.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "engine/io/ZrProperties.h"
#include "tests/limits/LimitsSupport.h"
#include "tests/support/DngWriter.h"
#include "tests/support/LogCapture.h"

namespace {

using limits::Bytes;

// Feeds the image loader inputs built on the spot in scratch folders: damaged files, paths that
// are no image, a pipe, BMP layouts, and photos whose EXIF or HEIC offsets are false. The two
// parameterised suites cross one table with another, so a new format, damage, carrier or EXIF
// block is tried against every row of the opposite table. Results are held against something
// outside the load under test: OpenCV's decode, the bytes written beforehand, or the aspect of an
// image loaded earlier. The pipe test uses child processes, because a load that hangs could not be
// stopped from within.
constexpr int kWidth = 96, kHeight = 64;

// Either is for damage that decoders may or may not notice. The test then does not judge whether
// the load succeeds, but still checks the outcome it got.
enum class Outcome { Loads, Fails, Either };

struct Format {
    const char* name;
    const char* extension;
    bool alwaysReadable;  // false: a valid file may still be refused (OpenCV builds without GIF)
};

const Format kFormats[] = {
    {"jpeg", ".jpg", true}, {"png", ".png", true},   {"heic", ".heic", true}, {"tiff", ".tiff", true},
    {"webp", ".webp", true}, {"bmp", ".bmp", true}, {"gif", ".gif", false}, {"raw", ".dng", true},
};

Bytes validFile(const Format& format, const limits::ScratchDir& dir) {
    cv::Mat photo = limits::testPhoto(kWidth, kHeight);
    const std::string extension = format.extension;
    if (extension == ".gif") return limits::encodeGif(photo);
    if (extension == ".dng") {
        // A camera's DNG: the preview's directory first, with the raw tags; the raw image below.
        test::DngScene scene;
        scene.camera.create(photo.rows, photo.cols, CV_64FC3);
        for (int y = 0; y < photo.rows; ++y)
            for (int x = 0; x < photo.cols; ++x)
                for (int c = 0; c < 3; ++c)
                    scene.camera.at<cv::Vec3d>(y, x)[c] = std::pow(photo.at<cv::Vec3b>(y, x)[2 - c] / 255.0, 2.2);
        scene.preview = true;
        return test::dngBytes(scene);
    }
    if (extension != ".heic") return limits::encodeWithOpenCv(photo, extension);
    cv::Mat bgra;
    cv::cvtColor(photo, bgra, cv::COLOR_BGR2BGRA);
    const std::string path = dir / "valid.heic";
    ZrMetadata none;
    if (!encodeImageFile(bgra, none, path)) return {};
    return limits::readFile(path);
}

// apply takes its bytes by value, so it damages a copy and the valid file stays whole. It is a
// plain function pointer, so the lambdas in the table cannot capture anything.
struct Damage {
    const char* name;
    Bytes (*apply)(Bytes);
    Outcome outcome;
};

const Damage kDamages[] = {
    {"intact", [](Bytes b) { return b; }, Outcome::Loads},
    {"empty", [](Bytes) { return Bytes(); }, Outcome::Fails},
    {"cut to the first 16 bytes", [](Bytes b) { b.resize(std::min<size_t>(16, b.size())); return b; }, Outcome::Fails},
    {"cut in half", [](Bytes b) { b.resize(b.size() / 2); return b; }, Outcome::Fails},
    {"last 12 bytes missing", [](Bytes b) { b.resize(b.size() - 12); return b; }, Outcome::Either},
    {"signature zeroed", [](Bytes b) { std::fill_n(b.begin(), 4, 0); return b; }, Outcome::Fails},
    {"bytes flipped in the data",
     [](Bytes b) {
         // Changes up to 32 bytes starting at 60% of the file: in a file of 1000 bytes, those at
         // 600 to 631. XOR with a value other than zero makes sure that each of them really
         // differs.
         for (size_t i = b.size() * 6 / 10, n = 0; n < 32 && i < b.size(); ++i, ++n) b[i] ^= 0x5A;
         return b;
     },
     Outcome::Either},
    {"header bytes flipped",
     [](Bytes b) {
         // Inverts every third byte from offset 4 to 37, twelve in all when the file has at least
         // 40 bytes. The first four bytes stay as they were, unlike in the zeroed signature case.
         for (size_t i = 4; i < std::min<size_t>(40, b.size()); i += 3) b[i] ^= 0xFF;
         return b;
     },
     Outcome::Either},
};

// A previous image of another aspect, so that a failed load visibly kept it.
constexpr float kPreviousAspect = 0.5f;

class DamagedFileTest : public ::testing::TestWithParam<std::tuple<Format, Damage>> {};

// Loads a good image first and the damaged file second into the same engine, so that a failure can
// be seen to leave the first one in place.
TEST_P(DamagedFileTest, FailsCleanlyOrLoadsWellFormed) {
    const auto& [format, damage] = GetParam();
    limits::ScratchDir dir;
    const Bytes valid = validFile(format, dir);
    ASSERT_FALSE(valid.empty()) << "no valid " << format.name << " to damage";
    const Bytes bytes = damage.apply(valid);
    const std::string path = dir / (std::string("damaged") + format.extension);
    limits::writeFile(path, bytes);

    const std::string previous = dir / "previous.png";
    // 40 by 80 gives the aspect 0.5, while the damaged photo was 96 by 64, or 1.5. An image
    // replaced by mistake therefore shows in the aspect alone.
    ASSERT_TRUE(cv::imwrite(previous, limits::testPhoto(40, 80)));
    Engine engine;
    ASSERT_TRUE(engine.loadImage(previous));
    ASSERT_FLOAT_EQ(engine.getImageAspect(), kPreviousAspect);

    // Created after the good load, so that the lines examined below come from the load under test.
    test::LogCapture log;
    const bool loaded = engine.loadImage(path);
    Outcome expected = damage.outcome;
    // Only the intact case is relaxed for such a format. Damage that must fail still must, since a
    // build without the decoder refuses the file as well.
    if (expected == Outcome::Loads && !format.alwaysReadable) expected = Outcome::Either;
    if (expected == Outcome::Loads) {
        EXPECT_TRUE(loaded);
    } else if (expected == Outcome::Fails) {
        EXPECT_FALSE(loaded);
    }

    if (loaded) {
        // The engine only reports success, so the file is decoded once more to get at the pixels:
        // they must be four channels of 8 bits, without gaps between the rows.
        ZrMetadata metadata;
        cv::Mat image;
        ASSERT_TRUE(loadOrientedImage(path, metadata, image));
        EXPECT_EQ(image.type(), CV_8UC4);
        EXPECT_TRUE(image.isContinuous());
        EXPECT_GT(image.cols, 0);
        EXPECT_GT(image.rows, 0);
    } else {
        bool hasError = false;
        // rfind with position 0 can match only at the start of the line, so this tests for the
        // prefix "E " and ignores the same letters further on.
        for (const std::string& line : log.lines()) hasError = hasError || line.rfind("E ", 0) == 0;
        EXPECT_TRUE(hasError) << "a failed load said nothing";
        EXPECT_FLOAT_EQ(engine.getImageAspect(), kPreviousAspect) << "a failed load replaced the image";
    }
    EXPECT_EQ(limits::readFile(path), bytes) << "loading changed the file";
}

// Seven formats and eight damages give 56 cases, named from pairs such as "jpeg" and "cut in
// half". GoogleTest needs each name to be unique and made of letters, digits and underscores, so
// two rows must not come down to the same name.
INSTANTIATE_TEST_SUITE_P(DamagedFiles, DamagedFileTest,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::ValuesIn(kDamages)),
                         [](const auto& info) {
                             return limits::caseName(std::string(std::get<0>(info.param).name) + " " +
                                                     std::get<1>(info.param).name);
                         });

TEST(DamagedFiles, PathsThatAreNoImageFailWithALineAndTheirReason) {
    limits::ScratchDir dir;
    limits::writeFile(dir / "notes.txt", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    limits::writeFile(dir / "empty.jpg", Bytes{});
    Bytes half = limits::encodeWithOpenCv(limits::testPhoto(kWidth, kHeight), ".png");
    // The first half still holds the PNG signature, so the expected reason names the format
    // instead of calling it unknown.
    half.resize(half.size() / 2);
    limits::writeFile(dir / "half.png", half);
    struct Case {
        std::string path;
        const char* reason;  // what the user reads after "cannot read FILE: "
    };
    // The first two reasons are the system's own texts for ENOENT and ENOTDIR; the second path
    // uses a regular file as if it were a folder.
    const Case cases[] = {
        {dir / "missing.jpg", "No such file or directory"},
        {dir / "notes.txt/photo.jpg", "Not a directory"},
        {dir.path(), "is a folder, not a file"},
        {dir / "notes.txt", "not an image in a known format"},
        {dir / "empty.jpg", "the file is empty"},
        {dir / "half.png", "not a readable png file (truncated or corrupt)"},
        {"/dev/null", "is a device, not a regular file"},
    };
    // Each case has its own engine and log, so a line or reason left by one path cannot satisfy
    // the next.
    for (const Case& c : cases) {
        Engine engine;
        test::LogCapture log;
        std::string reason;
        EXPECT_FALSE(engine.loadImage(c.path, kZrLoadMaxSide, &reason)) << c.path;
        EXPECT_FALSE(log.lines().empty()) << c.path << ": no line";
        EXPECT_EQ(reason, c.reason) << c.path;
    }
}

// libjpeg keeps decoding after a warning; an error that follows leaves rows it never wrote,
// which held whatever the heap had there before (other photos' pixels, different on each run).
// Such a file is refused; a warning alone leaves the whole image, as the intact file gives it.
TEST(DamagedFiles, JpegRowsTheDecoderNeverWroteAreRefused) {
    limits::ScratchDir dir;
    const cv::Mat photo = limits::testPhoto(kWidth, kHeight);
    const Bytes baseline = limits::encodeWithOpenCv(photo, ".jpg");
    std::vector<uchar> encoded;
    ASSERT_TRUE(cv::imencode(".jpg", photo, encoded, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const Bytes progressive(encoded.begin(), encoded.end());
    constexpr const char* kCorrupt = "not a readable jpeg file (truncated or corrupt)";
    struct Case {
        const char* name;
        Bytes bytes;
        const Bytes* intact;  // loads as this file does, or fails with reason
        const char* reason;
    };
    const Case cases[] = {
        {"stray bytes, then a scan of an unknown component",
         limits::jpegWithStrayBytes(limits::jpegWithUnknownComponentInSecondScan(progressive)), nullptr, kCorrupt},
        {"a scan of an unknown component", limits::jpegWithUnknownComponentInSecondScan(progressive), nullptr,
         kCorrupt},
        {"12-bit samples", limits::jpegAsTwelveBit(baseline), nullptr, "12-bit JPEG is not supported"},
        {"a progressive file of 700 scans", limits::jpegWithLastScanRepeated(progressive, 690), nullptr, kCorrupt},
        {"stray bytes between segments", limits::jpegWithStrayBytes(baseline), &baseline, ""},
        {"stray bytes between segments, progressive", limits::jpegWithStrayBytes(progressive), &progressive, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "damaged.jpg";
        limits::writeFile(path, c.bytes);
        ZrMetadata metadata;
        cv::Mat loaded;
        std::string reason;
        test::LogCapture log;
        const bool read = loadOrientedImage(path, metadata, loaded, kZrLoadMaxSide, &reason);
        if (!c.intact) {
            EXPECT_FALSE(read);
            EXPECT_EQ(reason, c.reason);
            EXPECT_FALSE(log.lines().empty());
            // What `info` says of a file whose header already tells why.
            if (std::string(c.reason) != kCorrupt) {
                ZrImageInfo info;
                std::string infoReason;
                EXPECT_FALSE(readImageInfo(path, info, metadata, &infoReason));
                EXPECT_EQ(infoReason, c.reason);
            }
            continue;
        }
        ASSERT_TRUE(read) << reason;
        const std::string intactPath = dir / "intact.jpg";
        limits::writeFile(intactPath, *c.intact);
        cv::Mat expected;
        ASSERT_TRUE(loadOrientedImage(intactPath, metadata, expected));
        EXPECT_EQ(cv::norm(loaded, expected, cv::NORM_INF), 0);
        // An independent decoder of the damaged bytes agrees within its rounding.
        cv::Mat reference = cv::imdecode(c.bytes, cv::IMREAD_COLOR);
        ASSERT_FALSE(reference.empty());
        cv::Mat bgr;
        cv::cvtColor(loaded, bgr, cv::COLOR_BGRA2BGR);
        EXPECT_LE(cv::norm(bgr, reference, cv::NORM_INF), 2);
    }
}

// A HEIF file's EXIF block as libheif hands it out, without its offset field.
Bytes heifExif(const std::string& path) {
    Bytes exif;
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_item_id id = 0;
    if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
        exif.resize(heif_image_handle_get_metadata_size(handle, id));
        if (heif_image_handle_get_metadata(handle, id, exif.data()).code != heif_error_Ok || exif.size() < 4) exif.clear();
        else exif.erase(exif.begin(), exif.begin() + 4 + (exif[0] << 24 | exif[1] << 16 | exif[2] << 8 | exif[3]));
    }
    if (handle) heif_image_handle_release(handle);
    heif_context_free(context);
    return exif;
}

// Every Orientation tag of a file as Exiv2 reads it, in the file's order.
std::vector<long> orientationTags(const std::string& path) {
    Exiv2::ExifData exif;
    if (path.ends_with(".heic")) {
        const Bytes block = heifExif(path);
        Exiv2::ExifParser::decode(exif, block.data(), static_cast<uint32_t>(block.size()));
    } else {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        exif = image->exifData();
    }
    std::vector<long> values;
    for (const Exiv2::Exifdatum& datum : exif)
        if (datum.key() == "Exif.Image.Orientation") values.push_back(datum.toLong(0));
    return values;
}

// An Orientation given twice (IFD0 with 6, then 8; or a PNG with two eXIf chunks) means the
// first one, as the decoders take it. The saved file carries exactly one Orientation, 1, for the
// upright pixels: a second, stale copy would turn them again in another reader.
TEST(DamagedFiles, RepeatedOrientationMeansTheFirstAndIsSavedOnce) {
    limits::ScratchDir dir;
    const cv::Mat photo = limits::testPhoto(kWidth, kHeight);
    struct Case {
        const char* name;
        const char* extension;
        Bytes bytes;
    };
    const Case cases[] = {
        {"JPEG, first directory with 6 then 8", ".jpg",
         limits::withJpegExif(limits::encodeWithOpenCv(photo, ".jpg"), limits::exifWithOrientations({6, 8}))},
        {"PNG, first directory with 6 then 8", ".png",
         limits::withPngExif(limits::encodeWithOpenCv(photo, ".png"), limits::exifWithOrientations({6, 8}))},
        {"PNG, an eXIf chunk with 6, then one with 8", ".png",
         limits::withPngExif(limits::withPngExif(limits::encodeWithOpenCv(photo, ".png"),
                                                 limits::exifWithOrientations({8})),
                             limits::exifWithOrientations({6}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string("repeated") + c.extension);
        limits::writeFile(path, c.bytes);
        ZrMetadata metadata;
        cv::Mat loaded;
        ASSERT_TRUE(loadOrientedImage(path, metadata, loaded));
        EXPECT_EQ(metadata.orientation(), 6);
        // A quarter turn clockwise of the stored pixels, as an independent decoder stores them.
        cv::Mat reference = cv::imdecode(c.bytes, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
        ASSERT_FALSE(reference.empty());
        cv::rotate(reference, reference, cv::ROTATE_90_CLOCKWISE);
        cv::Mat bgr;
        cv::cvtColor(loaded, bgr, cv::COLOR_BGRA2BGR);
        ASSERT_EQ(bgr.size(), reference.size());
        EXPECT_LE(cv::norm(bgr, reference, cv::NORM_INF), 1);

        // What a save does to the metadata of the upright pixels.
        metadata.setOrientation(1);
        metadata.setPixelSize(loaded.cols, loaded.rows);
        for (const char* extension : {".jpg", ".png", ".heic"}) {
            SCOPED_TRACE(extension);
            const std::string saved = dir / (std::string("saved") + extension);
            ASSERT_TRUE(encodeImageFile(loaded, metadata, saved));
            EXPECT_EQ(orientationTags(saved), std::vector<long>{1});
        }
    }
}

// Exiv2's XMP parser slows with the square of the property count (50 000 properties took half a
// minute). A packet over the bound is left out before Exiv2 parses it, wherever the file keeps
// it, with its reason; the file's EXIF is still read. A packet within the bound is kept.
TEST(DamagedFiles, XmpOverItsBoundIsLeftOutAndTheRestRead) {
    limits::ScratchDir dir;
    const cv::Mat photo = limits::testPhoto(kWidth, kHeight);
    const Bytes jpeg = limits::encodeWithOpenCv(photo, ".jpg");
    const Bytes png = limits::encodeWithOpenCv(photo, ".png");
    const Bytes orientation6 = limits::exifWithOrientations({6});
    const std::string small = limits::xmpPacketOf(100);
    // As many as a JPEG segment holds; the other carriers take 50 000, ten times the bound.
    const std::string segmentFull = limits::xmpPacketOf(6500);
    const std::string huge = limits::xmpPacketOf(50000);
    constexpr const char* kTooMany = "the XMP has too many properties to read (more than 5000)";
    struct Case {
        const char* name;
        const char* extension;
        Bytes bytes;
        const char* leftOut;  // nullptr: the packet is read
    };
    const Case cases[] = {
        {"JPEG segment within the bound", ".jpg", limits::withJpegXmp(limits::withJpegExif(jpeg, orientation6), small),
         nullptr},
        {"JPEG segment", ".jpg", limits::withJpegXmp(limits::withJpegExif(jpeg, orientation6), segmentFull), kTooMany},
        {"PNG text", ".png", limits::withPngXmp(limits::withPngExif(png, orientation6), huge, false), kTooMany},
        {"PNG compressed text", ".png", limits::withPngXmp(limits::withPngExif(png, orientation6), huge, true),
         kTooMany},
        {"XMLPacket tag of a JPEG's EXIF", ".jpg", limits::withJpegExif(jpeg, limits::exifWithXmpPacket(segmentFull)),
         kTooMany},
        {"XMLPacket tag of a PNG's EXIF", ".png", limits::withPngExif(png, limits::exifWithXmpPacket(huge)), kTooMany},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string("xmp") + c.extension);
        limits::writeFile(path, c.bytes);
        test::LogCapture log;
        ZrMetadata metadata;
        ZrImageInfo info;
        ASSERT_TRUE(readImageInfo(path, info, metadata));
        EXPECT_EQ(info.orientation, 6) << "the EXIF was lost with the XMP";
        if (!c.leftOut) {
            EXPECT_NE(metadata.blocks().xmp.find("p:dv="), std::string::npos);
            EXPECT_EQ(readEditRecord(path).reason, "no edit is recorded");
            continue;
        }
        EXPECT_EQ(metadata.blocks().xmp, "");
        EXPECT_EQ(metadata.blocks().xmpLeftOut, c.leftOut);
        EXPECT_EQ(log.lines(), std::vector<std::string>{std::string("E The XMP is left out: ") + c.leftOut});
        EXPECT_EQ(readEditRecord(path).reason, c.leftOut);
        // The load keeps the photo and its orientation.
        cv::Mat loaded;
        ASSERT_TRUE(loadOrientedImage(path, metadata, loaded));
        EXPECT_EQ(loaded.size(), cv::Size(kHeight, kWidth));
    }
}

// Opening a FIFO for reading waits for a writer that never comes: the load, `tessel info`,
// `tessel apply` and a batch must refuse it at once. Each runs as a child that is killed if it
// hangs.
TEST(DamagedFiles, APipeIsRefusedWithoutWaitingForIt) {
    limits::ScratchDir dir;
    const std::string fifo = dir / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    constexpr int kPatience = 20;

    limits::ChildResult load = limits::runProgram({TESSEL_LIMITS_CHILD, "load", fifo}, {}, kPatience);
    // Checked before the values, which mean something only if the child came to its end.
    ASSERT_FALSE(load.timedOut) << "the load waited on the pipe";
    EXPECT_EQ(load.value("loaded"), "0");
    EXPECT_EQ(load.value("reason"), "is a pipe, not a regular file");

#ifdef TESSEL_CLI
    const std::string good = dir / "good.png";
    limits::writeFile(good, limits::encodeWithOpenCv(limits::testPhoto(kWidth, kHeight), ".png"));
    // The batch gets the pipe before the good photo, so it has to carry on after the refusal to
    // write good.png. Its exit code must be 1 all the same.
    const std::vector<std::vector<std::string>> commands = {
        {TESSEL_CLI, "info", fifo},
        {TESSEL_CLI, "apply", fifo, "-o", dir / "out.jpg"},
        {TESSEL_CLI, "apply", fifo, good, "--out-dir", dir / "batch"},
    };
    for (const std::vector<std::string>& command : commands) {
        limits::ChildResult cli = limits::runProgram(command, {}, kPatience);
        ASSERT_FALSE(cli.timedOut) << command[1] << " waited on the pipe";
        EXPECT_EQ(cli.exitCode, 1) << command[1] << "\n" << cli.err;
        EXPECT_NE(cli.err.find("is a pipe, not a regular file"), std::string::npos) << cli.err;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "batch/good.png")) << "the batch lost its other file";
#endif
}

// PNG chunks whose length fields claim 2 GB in a file of a few hundred bytes (the decode
// fuzzer's find): the decoder must not ask for the claim, which took 1.9 GB of memory before it
// failed. The file fails as a corrupt PNG, having asked for little.
TEST(DamagedFiles, APngChunkClaimingGigabytesAsksForNoMemory) {
    limits::ScratchDir dir;
    const limits::Bytes png = limits::encodeWithOpenCv(limits::testPhoto(kWidth, kHeight), ".png");
    for (const char* type : {"zTXt", "iTXt", "tEXt", "iCCP", "eXIf"}) {
        SCOPED_TRACE(type);
        const std::string path = dir / (std::string(type) + ".png");
        limits::writeFile(path, limits::withPngChunkClaiming(png, type, 0x79000000u));
        limits::ChildResult load = limits::runChild({"load", path});
        EXPECT_EQ(load.value("loaded"), "0") << load.err;
        EXPECT_LT(std::stol(load.value("address_mb")), 256) << "the decoder asked for the chunk's claim";
    }
}

// The BMP reader against OpenCV's, an independent one, on every layout it knows. OpenCV widens
// 5-bit and 6-bit fields by a shift (31 becomes 248), the reader by scaling (31 becomes 255):
// those differ by up to 7.
TEST(BmpReader, EveryLayoutDecodesLikeAnIndependentReader) {
    limits::ScratchDir dir;
    for (const limits::BmpKind& kind : limits::bmpKinds()) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir / "kind.bmp";
        limits::writeFile(path, kind.bytes);
        cv::Mat file;
        ZrMetadata metadata;
        ASSERT_TRUE(decodeImageFile(path, file, metadata));
        cv::Mat reference = cv::imdecode(kind.bytes, cv::IMREAD_COLOR);
        ASSERT_FALSE(reference.empty());
        ASSERT_EQ(file.size(), reference.size());
        cv::Mat rgb;
        // The decoder returns RGB or RGBA, whereas the OpenCV reference has no alpha. Alpha is
        // therefore compared with a formula and dropped before the colours are compared.
        if (file.channels() == 4) {
            cv::cvtColor(file, rgb, cv::COLOR_RGBA2RGB);
            // The expected alpha is 50 per column plus the row counted from the bottom. In a file
            // of three rows, the pixel at x 2 in the top row must have 2 * 50 + 2 = 102, so rows
            // in the wrong order are noticed.
            for (int y = 0; y < file.rows; ++y)
                for (int x = 0; x < file.cols; ++x)
                    EXPECT_EQ(file.at<cv::Vec4b>(y, x)[3], x * 50 + (file.rows - 1 - y)) << x << "," << y;
        } else {
            rgb = file;
        }
        cv::cvtColor(reference, reference, cv::COLOR_BGR2RGB);
        cv::Mat difference;
        cv::absdiff(rgb, reference, difference);
        double worst = 0;
        // minMaxLoc gives the extremes of a single channel, so reshape(1) lays the channels side
        // by side as extra columns first.
        cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
        // The allowance hangs on the text "5-6-5" in the kind's name; a kind named otherwise must
        // match exactly.
        EXPECT_LE(worst, kind.name.find("5-6-5") != std::string::npos ? 7 : 0);
        // The load's layout holds the same pixels.
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
        cv::Mat expected;
        // A file without alpha gets 255 from this conversion, so the load must make such an image
        // fully opaque.
        cv::cvtColor(file, expected, file.channels() == 4 ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGRA);
        cv::absdiff(bgra, expected, difference);
        cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
        EXPECT_EQ(worst, 0);
    }
}

// wrap builds a whole photo around the given TIFF block. The pixels come from the same test photo
// each time, so only the metadata varies within a carrier.
struct Carrier {
    const char* name;
    const char* extension;
    Bytes (*wrap)(const Bytes& tiff);
    int tolerance;  // against OpenCV's own decode of the same file
};

const Carrier kCarriers[] = {
    {"jpeg", ".jpg",
     [](const Bytes& tiff) { return limits::withJpegExif(limits::encodeWithOpenCv(limits::testPhoto(kWidth, kHeight), ".jpg"), tiff); },
     1},
    {"png", ".png",
     [](const Bytes& tiff) { return limits::withPngExif(limits::encodeWithOpenCv(limits::testPhoto(kWidth, kHeight), ".png"), tiff); },
     0},
};

class LyingExifTest : public ::testing::TestWithParam<std::tuple<Carrier, limits::LyingExif>> {};

TEST_P(LyingExifTest, PixelsLoadAndSaveAgain) {
    const auto& [carrier, exif] = GetParam();
    limits::ScratchDir dir;
    const std::string path = dir / (std::string("lying") + carrier.extension);
    const Bytes bytes = carrier.wrap(exif.tiff);
    limits::writeFile(path, bytes);

    ZrMetadata metadata;
    cv::Mat loaded;
    ASSERT_TRUE(loadOrientedImage(path, metadata, loaded)) << "the photo was lost to its metadata";
    // Without the ignore flag OpenCV might turn the reference by an orientation read from the
    // lying block. The load must match the pixels as they are stored, in size too.
    cv::Mat reference = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    ASSERT_FALSE(reference.empty());
    cv::cvtColor(reference, reference, cv::COLOR_BGR2BGRA);
    ASSERT_EQ(loaded.size(), reference.size());
    cv::Mat difference;
    cv::absdiff(loaded, reference, difference);
    double worst = 0;
    cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, carrier.tolerance);

    // A save writes back what the load kept.
    metadata.setOrientation(1);
    // These setters edit the metadata that came out of the lying block, so the saves below
    // exercise what the load kept and not a fresh object.
    metadata.setPixelSize(loaded.cols, loaded.rows);
    metadata.setDateTimeDigitized("2024:01:02 03:04:05");
    for (const char* extension : {".jpg", ".png", ".heic"}) {
        const std::string saved = dir / (std::string("saved") + extension);
        ASSERT_TRUE(encodeImageFile(loaded, metadata, saved)) << extension;
        ZrMetadata savedMetadata;
        cv::Mat again;
        EXPECT_TRUE(loadOrientedImage(saved, savedMetadata, again)) << extension;
        // Only the size is compared, because JPEG and HEIC do not keep pixel values exactly.
        EXPECT_EQ(again.size(), loaded.size()) << extension;
    }
    EXPECT_EQ(limits::readFile(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, LyingExifTest,
                         ::testing::Combine(::testing::ValuesIn(kCarriers), ::testing::ValuesIn(limits::lyingExifBlocks())),
                         [](const auto& info) {
                             return limits::caseName(std::string(std::get<0>(info.param).name) + " " +
                                                     std::get<1>(info.param).name);
                         });

// HEIC keeps EXIF in an item whose first four bytes give the offset of the TIFF header; a
// lying offset must not send the reader outside the item.
TEST(DamagedFiles, HeicExifOffsetThatLies) {
    limits::ScratchDir dir;
    cv::Mat bgra;
    cv::cvtColor(limits::testPhoto(kWidth, kHeight), bgra, cv::COLOR_BGR2BGRA);
    ZrProperties exif;
    // Gives the file a real EXIF entry, since the test needs an EXIF item whose offset it can
    // falsify.
    exif.set("DateTimeOriginal", std::string("2023:06:01 12:30:45"));
    ZrProperties properties;
    properties.set("Orientation", int64_t(1));
    properties.set("{Exif}", std::make_shared<ZrProperties>(exif));
    ZrMetadata metadata;
    metadata.setProperties(&properties);
    const std::string valid = dir / "valid.heic";
    ASSERT_TRUE(encodeImageFile(bgra, metadata, valid));
    const Bytes bytes = limits::readFile(valid);

    // The item starts with the offset, then the TIFF header ("II*\0" or "MM\0*").
    size_t header = 0;
    // Starts at 4 because the offset field needs four bytes in front of the header. That also
    // leaves 0 free to mean "not found", and the loop ends at the first match.
    for (size_t i = 4; i + 4 <= bytes.size() && !header; ++i)
        if ((bytes[i] == 'I' && bytes[i + 1] == 'I' && bytes[i + 2] == 42 && bytes[i + 3] == 0) ||
            (bytes[i] == 'M' && bytes[i + 1] == 'M' && bytes[i + 2] == 0 && bytes[i + 3] == 42))
            header = i;
    ASSERT_NE(header, 0u) << "the engine's HEIC carries no EXIF item";
    size_t offsetField = header - 4;
    // Six bytes "Exif\0\0" may stand between the offset and the TIFF header, which puts the field
    // 10 bytes before the header instead of 4. With the header at 500 it begins at 490, not 496.
    if (header >= 10 && std::equal(bytes.begin() + long(header) - 6, bytes.begin() + long(header), "Exif\0\0"))
        offsetField = header - 10;

    // The values lie near the signed limit, at the unsigned limit and at 65536. Adding the field's
    // own four bytes to 0xFFFFFFFF in 32 bits wraps to 3, which a careless range check would
    // accept.
    for (uint32_t lie : {0x7FFFFFF0u, 0xFFFFFFFFu, 0x00010000u}) {
        Bytes damaged = bytes;
        // Writes the offset with its highest byte first, as HEIC stores it: 0x00010000 becomes 00
        // 01 00 00.
        for (int k = 0; k < 4; ++k) damaged[offsetField + size_t(k)] = uint8_t(lie >> (24 - 8 * k));
        const std::string path = dir / "lying.heic";
        limits::writeFile(path, damaged);
        ZrMetadata loadedMetadata;
        cv::Mat loaded;
        EXPECT_TRUE(loadOrientedImage(path, loadedMetadata, loaded)) << std::hex << lie;
        EXPECT_EQ(loaded.size(), cv::Size(kWidth, kHeight)) << std::hex << lie;
    }
}

}  // namespace
