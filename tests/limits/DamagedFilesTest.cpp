// Truncated and corrupt files of every format the loader reads, and EXIF blocks whose offsets
// lie. A damaged file either fails with an error line, leaving the engine's previous image and
// the file itself as they were, or (when the damage is where no decoder can see it) loads as a
// well-formed image. Lying metadata never costs the photo: the pixels load, without properties
// if need be, and saving them again works.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/api/Engine.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "engine/io/ZrProperties.h"
#include "tests/limits/LimitsSupport.h"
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
    {"webp", ".webp", true}, {"bmp", ".bmp", true}, {"gif", ".gif", false},
};

// Gives the bytes of an undamaged photo in the format. HEIC goes through the engine's own encoder,
// which takes BGRA and writes to a path, so the file is read back from the scratch folder. Empty
// bytes mean that encoding failed, and the caller stops on them.
Bytes validFile(const Format& format, const limits::ScratchDir& dir) {
    cv::Mat photo = limits::testPhoto(kWidth, kHeight);
    const std::string extension = format.extension;
    if (extension == ".gif") return limits::encodeGif(photo);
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
