// The command line end to end, in process: real decoders and encoders, a real headless GL
// context. Fixtures are small photos written with OpenCV; results are read back with OpenCV and
// compared with OpenCV's own crop and rotation of the input.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/cli/ApplyCommand.h"
#include "engine/api/ZrRecipe.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "engine/io/ZrProperties.h"
#include "tests/cli/CliTestSupport.h"

namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::runCli;

// The sides differ, so a quarter turn shows in the size alone, and both divide by 4, so the crops
// used below end on whole pixels.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// PNG is lossless; the GPU passes of crop and quarter turns sample texel centres, so only
// rounding in the sampler may differ.
constexpr int kLosslessTolerance = 2;

// A smooth picture with a different colour in each corner, so that turns and crops show.
cv::Mat photo(int width, int height) {
    // cv::Mat takes rows first. Dividing by width - 1 and height - 1 makes the last column and row
    // reach exactly 255, as in 255 * 63 / 63. Both sides must therefore be at least 2, since 1
    // would divide by zero. Red steps from 40 to 210 at the middle column.
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = {static_cast<uint8_t>(255 * x / (width - 1)),
                                         static_cast<uint8_t>(255 * y / (height - 1)),
                                         static_cast<uint8_t>(x < width / 2 ? 40 : 210)};
    return image;
}

// Returns the largest difference found in a single channel of a pixel. A mismatch in size or type
// gives 256, one more than 8-bit values can differ by, so it fails against each tolerance used
// here.
int maxDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return 256;
    double largest = 0;
    // OpenCV evaluates abs(a - b) as an absolute difference, so a negative result is not clipped
    // to 0 first. minMaxLoc accepts several channels as long as no positions are asked for.
    cv::minMaxLoc(cv::abs(a - b), nullptr, &largest);
    return static_cast<int>(largest);
}

// Counts lines holding part, not occurrences. An expected count of 1 thus also proves that the
// whole of part stands unbroken on one line and is not reported again.
size_t countLines(const std::string& text, const std::string& part) {
    size_t count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.substr(start, end - start).find(part) != std::string::npos) ++count;
        start = end + 1;
    }
    return count;
}

// GoogleTest builds a new object of this class for each TEST_F, so each test starts with its own
// folder and the same three files, and may change them freely.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = photo(kWidth, kHeight);
        ASSERT_TRUE(cv::imwrite(at("photo.png"), source));
        ASSERT_TRUE(cv::imwrite(at("photo.jpg"), source));
        // The bytes open like a JPEG, with its start marker, but no picture follows, so the file
        // is there and fails on decoding. The length 15 is 4 marker bytes plus 11 characters of
        // text.
        test::writeBytes(dir.path() / "broken.jpg", std::string("\xff\xd8\xff\xe0 not a JPEG", 15));
    }

    std::string at(const std::string& name) const { return (dir.path() / name).string(); }

    test::TempDir dir;
    cv::Mat source;
};

TEST_F(CommandLineTest, UsageErrorsStopBeforeAnyFileIsTouched) {
    test::writeBytes(dir.path() / "v2.json", R"({"version": 2, "filters": []})");
    test::writeBytes(dir.path() / "bad.json", R"([{"filter": "adjust", "args": {"bogus": 1}}])");
    test::writeBytes(dir.path() / "huge.json", "[" + std::string(1 << 20, ' ') + "]");
    fs::create_directories(dir.path() / "folder.json");
    const std::string inputBytes = test::readBytes(at("photo.png"));
    struct Case {
        std::vector<std::string> args;
        std::string line;  // a part of the one error line
    };
    const Case cases[] = {
        {{"apply", at("photo.png"), "-o", at("out.png"), "--filter", "nope"},
         "--filter nope: unknown filter \"nope\""},
        {{"apply", at("photo.png"), "-o", at("out.png"), "--filter", "adjust:bogus=1"},
         "unknown argument \"bogus\" of filter \"adjust\""},
        {{"apply", at("photo.png"), "-o", at("out.png"), "--filter", "adjust:contrast=high"},
         "value \"high\" of argument \"contrast\" of filter \"adjust\" is not a number"},
        {{"apply", at("photo.png"), "-o", at("out.png"), "--filter", "quickRot:rot=45"},
         "45 is out of range; allowed: multiples of 90"},
        {{"apply", at("photo.png"), "-o", at("out.png"), "--recipe", at("v2.json")},
         "unsupported recipe version 2"},
        {{"apply", at("photo.png"), "-o", at("out.png"), "--recipe", at("bad.json")},
         "filters[0]: unknown argument \"bogus\""},
        {{"apply", at("photo.png"), "-o", at("out.png"), "--recipe", at("missing.json")},
         "cannot open the file"},
        {{"apply", at("photo.png"), "-o", at("out.png"), "--recipe", at("huge.json")},
         "larger than 1048576 bytes"},
        {{"apply", at("photo.png"), "-o", at("out.png"), "--recipe", at("folder.json")},
         "is a folder, not a file"},
        {{"apply", at("photo.png"), "-o", at("photo.png")}, "it is the input"},
        {{"apply", at("photo.png"), at("photo.jpg"), "-o", at("out.png")}, "-o takes one input"},
        {{"apply", at("photo.png"), at("photo.jpg"), "--out-dir", at("out"), "--format", "png"},
         "would both be written to"},
        {{"apply", at("photo.png"), "-o", at("out.tif")}, "must end in .jpg, .jpeg, .png or .heic"},
        {{"apply", at("photo.png"), at("broken.jpg"), "--out-dir", dir.path().string(), "--format",
          "jpg"},
         "it is the input"},
        {{"apply", at("photo.png")}, "give either -o OUTPUT"},
        {{"apply", "-o", at("out.png")}, "no inputs: give photos, or --files-from"},
        {{"apply", at("photo.png"), "-o", at("out.png"), "--jobs", "0"}, "--jobs"},
        {{"apply", at("photo.png"), "--out-dir", at("out"), "--format", "bmp"}, "--format"},
        {{}, "A subcommand is required"},
        {{"polish", at("photo.png")}, "unknown subcommand \"polish\""},
    };
    for (const Case& c : cases) {
        CliRun run = runCli(c.args);
        std::string what = c.args.empty() ? "(no arguments)" : c.args.front() + " ... " + c.line;
        EXPECT_EQ(run.status, cli::kExitUsage) << what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << what << "\n" << run.err;
        EXPECT_FALSE(fs::exists(at("out.png"))) << what;
        EXPECT_FALSE(fs::exists(at("out"))) << what;
        // Nothing was processed: the broken input was never reported.
        EXPECT_EQ(run.err.find("cannot load"), std::string::npos) << what << "\n" << run.err;
    }
    EXPECT_EQ(test::readBytes(at("photo.png")), inputBytes);
}

TEST_F(CommandLineTest, FilterRefusalKeepsTheFiltersOwnReason) {
    // 0.5 + 0.6 = 1.1 passes the edge at 1, although each value alone lies between 0 and 1. The
    // full text is compared: program name, the flag as typed, the general refusal, then the
    // filter's reason, and nothing else.
    CliRun run = runCli({"apply", at("photo.png"), "-o", at("out.png"), "--filter", "crop:y=0.5,h=0.6"});
    EXPECT_EQ(run.status, cli::kExitUsage);
    EXPECT_EQ(run.err, "tessel: --filter crop:y=0.5,h=0.6: filter \"crop\" refuses these arguments: "
                       "crop: y + h is 1.1; the rectangle must end inside the image (at most 1)\n");
}

TEST_F(CommandLineTest, AppliesFiltersAndWritesTheResultingSize) {
    const std::string inputBytes = test::readBytes(at("photo.png"));
    cv::Mat upright;
    cv::rotate(source, upright, cv::ROTATE_180);
    struct Case {
        std::vector<std::string> filters;
        cv::Size size;
        cv::Mat expected;  // empty: the size alone is checked
    };
    // The first crop must give the 32 x 24 pixels from column 16 and row 12; its expected Mat is a
    // view into source, not a copy. The last case depends on order: the crop leaves 32 x 48 and
    // the turn makes it 48 x 32. Two inversions cancel out, so source itself is expected.
    const Case cases[] = {
        {{}, {kWidth, kHeight}, source},
        {{"crop:x=0.25,y=0.25,w=0.5,h=0.5"}, {kWidth / 2, kHeight / 2},
         source(cv::Rect(kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2))},
        {{"quickRot:rot=90"}, {kHeight, kWidth}, cv::Mat()},
        {{"quickRot:rot=-90"}, {kHeight, kWidth}, cv::Mat()},
        {{"quickRot:rot=180"}, {kWidth, kHeight}, upright},
        {{"inv", "inv"}, {kWidth, kHeight}, source},
        {{"crop:w=0.5", "quickRot:rot=270"}, {kHeight, kWidth / 2}, cv::Mat()},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"apply", at("photo.png"), "-o", at("out.png")};
        for (const std::string& filter : c.filters) {
            args.push_back("--filter");
            args.push_back(filter);
        }
        std::string what = c.filters.empty() ? "no filter" : c.filters.front();
        CliRun run = runCli(args);
        ASSERT_EQ(run.status, cli::kExitOk) << what << "\n" << run.err;
        cv::Mat result = cv::imread(at("out.png"), cv::IMREAD_COLOR);
        ASSERT_FALSE(result.empty()) << what;
        EXPECT_EQ(result.size(), c.size) << what;
        if (!c.expected.empty()) {
            EXPECT_LE(maxDifference(result, c.expected), kLosslessTolerance) << what;
        }
        // Without this, a later run that wrote nothing could pass on the file of an earlier case.
        fs::remove(at("out.png"));
    }
    EXPECT_EQ(test::readBytes(at("photo.png")), inputBytes);
}

TEST_F(CommandLineTest, RecipeFiltersComeBeforeFlagFilters) {
    // Crop the left half, then turn: 32 x 48 becomes 48 x 32. The other order would give 24 x 64.
    test::writeBytes(dir.path() / "half.json",
                     R"({"version": 1, "filters": [{"filter": "crop", "args": {"w": 0.5}}]})");
    CliRun run = runCli({"apply", at("photo.png"), "-o", at("out.png"), "--recipe", at("half.json"),
                         "--filter", "quickRot:rot=90"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    EXPECT_EQ(cv::imread(at("out.png")).size(), cv::Size(kHeight, kWidth / 2));
}

TEST_F(CommandLineTest, BatchFailsOnlyTheBadFilesAndNamesEach) {
    std::vector<std::string> args{"apply"};
    // Widths of 64, 72, 80, 88 and 96 tell the files apart, so a result saved under another
    // input's name fails on its size.
    for (int i = 0; i < 5; ++i) {
        std::string name = "good" + std::to_string(i) + ".jpg";
        ASSERT_TRUE(cv::imwrite(at(name), photo(kWidth + 8 * i, kHeight)));
        args.push_back(at(name));
    }
    // Position 3 follows "apply", good0 and good1, so the bad file stands among good ones and
    // three more must still be processed after it. The missing file goes last.
    args.insert(args.begin() + 3, at("broken.jpg"));
    args.push_back(at("absent.jpg"));
    args.insert(args.end(), {"--out-dir", at("out"), "--format", "png", "--jobs", "2", "--filter", "inv"});
    const std::string brokenBytes = test::readBytes(at("broken.jpg"));

    CliRun run = runCli(args);
    EXPECT_EQ(run.status, cli::kExitFailed) << run.err;
    EXPECT_EQ(countLines(run.err, at("broken.jpg") + ": cannot load the image"), 1u) << run.err;
    EXPECT_EQ(countLines(run.err, at("absent.jpg") + ": cannot load the image"), 1u) << run.err;
    EXPECT_NE(run.err.find("5 of 7 files written"), std::string::npos) << run.err;
    for (int i = 0; i < 5; ++i) {
        cv::Mat result = cv::imread(at("out/good" + std::to_string(i) + ".png"), cv::IMREAD_COLOR);
        ASSERT_FALSE(result.empty()) << i;
        EXPECT_EQ(result.size(), cv::Size(kWidth + 8 * i, kHeight)) << i;
        // Scalar::all is needed: a plain 255 would set just the first channel and leave 0 for the
        // others.
        cv::Mat inverted = cv::Scalar::all(255) - photo(kWidth + 8 * i, kHeight);
        // The input went through JPEG, so compare with a JPEG's tolerance.
        EXPECT_LE(maxDifference(result, inverted), 40) << i;
    }
    EXPECT_FALSE(fs::exists(at("out/broken.png")));
    EXPECT_FALSE(fs::exists(at("out/absent.png")));
    EXPECT_EQ(test::readBytes(at("broken.jpg")), brokenBytes);
}

TEST_F(CommandLineTest, ProgressBarOnATerminalKeepsLinesWhole) {
    std::ostringstream out;
    std::ostringstream err;
    // Called directly because runCli passes false as the last field, and this test needs true,
    // which turns the progress bar on.
    int status = cli::runCommandLine(
        {"apply", at("photo.png"), at("broken.jpg"), "--out-dir", at("out"), "--jobs", "1"},
        {out, err, true});
    EXPECT_EQ(status, cli::kExitFailed);
    const std::string text = err.str();
    // Carriage return, then the terminal sequence that erases to the end of the line. Text printed
    // after it replaces the bar instead of being joined to it.
    const std::string clear = "\r\x1b[K";
    // A full bar is 30 characters wide, and the failed file counts towards 2/2 as much as the
    // written one.
    EXPECT_NE(text.find(clear + "[" + std::string(30, '#') + "] 2/2"), std::string::npos) << text;
    // Each line starts on a cleared line, never in the middle of the bar.
    EXPECT_NE(text.find(clear + "tessel: " + at("broken.jpg") + ": cannot load the image"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(clear + "tessel: 1 of 2 files written\n"), std::string::npos) << text;

    CliRun plain = runCli({"apply", at("photo.png"), at("broken.jpg"), "--out-dir", at("out2")});
    EXPECT_EQ(plain.err.find('\x1b'), std::string::npos) << plain.err;
}

TEST_F(CommandLineTest, AFileThatCannotBeWrittenFailsWithItsName) {
    // The folders of an -o path are not created, while the one given to --out-dir is, as the batch
    // test shows. This comes to light on saving, so the status is kExitFailed rather than
    // kExitUsage.
    CliRun run = runCli({"apply", at("photo.png"), "-o", at("no/such/folder/out.png")});
    EXPECT_EQ(run.status, cli::kExitFailed);
    EXPECT_EQ(countLines(run.err, at("photo.png") + ": cannot save " + at("no/such/folder/out.png")),
              1u)
        << run.err;
}

TEST_F(CommandLineTest, OutDirUsesTheInputsFormatByDefault) {
    ASSERT_TRUE(cv::imwrite(at("other.jpg"), source));
    CliRun run = runCli({"apply", at("photo.png"), at("other.jpg"), "--out-dir", at("a")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    // The content is checked, not the extension: a PNG has one byte before the letters PNG. The
    // status is asserted first because a missing file reads as an empty string, on which substr(1,
    // 3) throws.
    EXPECT_EQ(test::readBytes(at("a/photo.png")).substr(1, 3), "PNG");
    EXPECT_EQ(test::readBytes(at("a/other.jpg")).substr(0, 2), "\xff\xd8");

    run = runCli({"apply", at("photo.png"), "--out-dir", at("h"), "--format", "heic"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    // A HEIC file starts with a four-byte box length, then the type ftyp and the brand heic, hence
    // offset 4.
    EXPECT_EQ(test::readBytes(at("h/photo.heic")).substr(4, 8), "ftypheic");
}

TEST_F(CommandLineTest, VerifyPrintsTheReportOfEachFile) {
    CliRun run = runCli({"apply", at("photo.png"), "-o", at("out.png"), "--verify"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    // The file's name, then one indented line per check, each passed.
    const std::string heading = at("out.png") + ":\n";
    // rfind with position 0 looks at the start alone, so this is a starts-with test. It must be
    // fatal: the substr below needs the heading to be there.
    ASSERT_EQ(run.out.rfind(heading, 0), 0u) << run.out;
    std::istringstream lines(run.out.substr(heading.size()));
    // Counting guards against an empty report, for which the loop would run zero times and pass.
    int checks = 0;
    for (std::string line; std::getline(lines, line); ++checks)
        EXPECT_EQ(line.rfind("  pass ", 0), 0u) << line;
    EXPECT_GE(checks, 2) << run.out;
}

// Changes the tag and leaves the pixels as stored. setExifData replaces the whole Exif block, so
// the existing one is read and copied first. The value is a uint16_t because Exif stores this tag
// as a 16-bit number.
void setOrientation(const std::string& path, uint16_t orientation) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif["Exif.Image.Orientation"] = orientation;
    image->setExifData(exif);
    image->writeMetadata();
}

// A version 2 RGB profile holding only its description.
std::vector<uint8_t> describedProfile(const std::string& description) {
    // 128 bytes of header, 4 for the number of tags and 12 for one table entry make 144, which is
    // also where the tag's data begins.
    std::vector<uint8_t> icc(144, 0);
    // Writes a number with its highest byte first, as profiles require: 144 becomes 00 00 00 90 in
    // hexadecimal. It indexes icc by reference, so it still works after the insert below has moved
    // the buffer.
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) icc[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    std::memcpy(&icc[12], "mntr", 4);
    std::memcpy(&icc[16], "RGB ", 4);
    std::memcpy(&icc[20], "XYZ ", 4);
    std::memcpy(&icc[36], "acsp", 4);
    // The major version. Version 2 is what allows the plain text form of the description used
    // below.
    icc[8] = 2;
    put32(128, 1);
    std::memcpy(&icc[132], "desc", 4);
    put32(136, 144);
    // The same four letters name the data's type here, followed by four reserved bytes; the table
    // entry above uses them as the tag's name.
    std::vector<uint8_t> tag = {'d', 'e', 's', 'c', 0, 0, 0, 0};
    // The length includes the closing zero: "Display P3 test" has 15 characters, so 16 is stored.
    // The data is then 8 + 4 + 16 = 28 bytes.
    for (int i = 0; i < 4; ++i) tag.push_back(static_cast<uint8_t>((description.size() + 1) >> (24 - 8 * i)));
    tag.insert(tag.end(), description.begin(), description.end());
    tag.push_back(0);
    put32(140, static_cast<uint32_t>(tag.size()));
    icc.insert(icc.end(), tag.begin(), tag.end());
    // Set last, since the header holds the size of the whole profile: 144 + 28 = 172 for that
    // text.
    put32(0, static_cast<uint32_t>(icc.size()));
    return icc;
}

// Without --json, one labelled line for each thing a photographer asks of a file.
TEST_F(CommandLineTest, InfoSummarisesWhatThePhotoTells) {
    cv::Mat bgra;
    cv::cvtColor(source, bgra, cv::COLOR_BGR2BGRA);
    ZrMetadata metadata;
    ZrMetadataBlocks blocks;
    blocks.icc = describedProfile("Display P3 test");
    metadata.setBlocks(blocks);
    ASSERT_TRUE(encodeImageFile(bgra, metadata, at("described.jpg")));
    {
        auto image = Exiv2::ImageFactory::open(at("described.jpg"));
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Image.Make"] = "Maker";
        exif["Exif.Image.Model"] = "Model 7";
        exif["Exif.Photo.LensModel"] = "50mm F1.8";
        exif["Exif.Photo.DateTimeOriginal"] = "2026:05:01 10:20:30";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
        Exiv2::URationalValue latitude, longitude;
        latitude.read("48/1 51/1 2964/100");
        longitude.read("2/1 17/1 4020/100");
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), &longitude);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
        image->setExifData(exif);
        image->writeMetadata();
    }
    CliRun run = runCli({"info", at("described.jpg")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    const std::string size = std::to_string(kHeight) + " x " + std::to_string(kWidth) + " upright (stored " +
                             std::to_string(kWidth) + " x " + std::to_string(kHeight) + ")";
    // Labels end at one column, so the values line up.
    auto labelled = [](const std::string& label, const std::string& value) {
        return label + ":" + std::string(15 - label.size(), ' ') + value + "\n";
    };
    for (const std::string& expected : {
             labelled("Format", "jpeg"), labelled("Size", size),
             labelled("Orientation", "6, turned 90 degrees clockwise when shown"),
             labelled("Camera", "Maker Model 7"), labelled("Lens", "50mm F1.8"),
             labelled("Taken", "2026:05:01 10:20:30"), labelled("Exposure", "1/250 s, f/2.8, ISO 400, 50 mm"),
             labelled("GPS", "48.858233 N, 2.294500 W"), labelled("Colour profile", "Display P3 test")})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "in\n" << run.out;

    // A photo that tells nothing more than its size has no empty lines for the rest, and says that
    // nothing describes its colours.
    run = runCli({"info", at("photo.png")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    EXPECT_NE(run.out.find(labelled("Orientation", "1, upright")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(labelled("Colour profile", "none: untagged, taken as sRGB")), std::string::npos) << run.out;
    for (const char* absent : {"Camera:", "Exposure:", "GPS:"})
        EXPECT_EQ(run.out.find(absent), std::string::npos) << absent << "\n" << run.out;
}

TEST_F(CommandLineTest, InfoDescribesTheFile) {
    setOrientation(at("photo.jpg"), 6);
    CliRun run = runCli({"info", "--json", at("photo.jpg")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    nlohmann::json info = nlohmann::json::parse(run.out);
    // Indexing a non-const json object with a missing key adds a null, so an absent field shows up
    // as a failed comparison.
    EXPECT_EQ(info["file"], at("photo.jpg"));
    EXPECT_EQ(info["width"], kWidth);
    EXPECT_EQ(info["height"], kHeight);
    EXPECT_EQ(info["channels"], 3);
    EXPECT_EQ(info["orientation"], 6);
    EXPECT_EQ(info["uprightWidth"], kHeight);
    EXPECT_EQ(info["uprightHeight"], kWidth);
    ASSERT_TRUE(info["properties"].is_object()) << run.out;
    EXPECT_EQ(info["properties"]["Orientation"], 6) << run.out;

    run = runCli({"info", "--json", at("photo.png")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["orientation"], 1);
    EXPECT_EQ(info["uprightWidth"], kWidth);
}

// The orientation and upright size are the load's: a JPEG's tag turns its pixels, while a HEIC's
// decoder already delivers them upright and its tag 6 stays only in the properties.
TEST_F(CommandLineTest, InfoGivesTheOrientationTheLoadApplies) {
    setOrientation(at("photo.jpg"), 6);
    cv::Mat bgra;
    cv::cvtColor(source, bgra, cv::COLOR_BGR2BGRA);
    ZrProperties properties;
    properties.set("Orientation", int64_t(6));
    ZrMetadata tagged;
    tagged.setProperties(&properties);
    ASSERT_TRUE(encodeImageFile(bgra, tagged, at("photo.heic")));

    const struct {
        const char* name;
        int orientation;
        int uprightWidth, uprightHeight;
    } cases[] = {
        {"photo.jpg", 6, kHeight, kWidth},
        {"photo.heic", 1, kWidth, kHeight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run = runCli({"info", "--json", at(c.name)});
        ASSERT_EQ(run.status, cli::kExitOk) << run.err;
        nlohmann::json info = nlohmann::json::parse(run.out);
        EXPECT_EQ(info["width"], kWidth);
        EXPECT_EQ(info["height"], kHeight);
        EXPECT_EQ(info["orientation"], c.orientation);
        EXPECT_EQ(info["uprightWidth"], c.uprightWidth);
        EXPECT_EQ(info["uprightHeight"], c.uprightHeight);
        EXPECT_EQ(info["properties"]["Orientation"], 6) << run.out;

        // The reported numbers are held against a real load of the same file, so info cannot drift
        // from what loading does.
        ZrMetadata metadata;
        cv::Mat loaded;
        ASSERT_TRUE(loadOrientedImage(at(c.name), metadata, loaded));
        EXPECT_EQ(loaded.cols, c.uprightWidth);
        EXPECT_EQ(loaded.rows, c.uprightHeight);
    }
}

TEST_F(CommandLineTest, SavedResultIsUprightWithOrientationOne) {
    setOrientation(at("photo.jpg"), 6);
    // No filter is given, so loading and saving alone must turn the pixels. If the result were
    // stored as 48 x 64 and still carried tag 6, viewers would turn it a second time.
    CliRun run = runCli({"apply", at("photo.jpg"), "-o", at("out.jpg")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    run = runCli({"info", "--json", at("out.jpg")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    nlohmann::json info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["width"], kHeight);
    EXPECT_EQ(info["height"], kWidth);
    EXPECT_EQ(info["orientation"], 1);
}

// A photo saved by the editor records its original and its recipe; info reports both.
TEST_F(CommandLineTest, InfoSaysWhichEditMadeASavedPhoto) {
    const std::string sha256(64, 'c');
    const std::vector<ZrRecipeStep> steps = {{"lut", {{"id", 300.0}, {"val", 0.8}}},
                                             {"adjust", {{"contrast", 0.7}}}};
    auto saveEdit = [&](const std::string& name, const std::string& recipe) {
        ZrMetadata metadata;
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(at("photo.png"), metadata, bgra));
        metadata.setEditRecord(ZrEditRecord{recipe, {"Trips/DSCN0021.jpg", sha256}});
        ASSERT_TRUE(encodeImageFile(bgra, metadata, at(name)));
    };
    saveEdit("edit.jpg", serializeRecipe(steps));
    saveEdit("damaged.png", R"({"version": 1, "filters": [{"filter": "nope"}]})");

    CliRun run = runCli({"info", at("edit.jpg")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    for (const std::string& line : std::vector<std::string>{"\nEdit:           made by Tessel from the original Trips/DSCN0021.jpg\n",
                                   "\nOriginal:       SHA-256 " + sha256 + "\n",
                                   "\nRecipe:         lut:name=Hollywood,val=0.8  adjust:contrast=0.7\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin\n" << run.out;

    run = runCli({"info", "--json", at("edit.jpg")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    nlohmann::json edit = nlohmann::json::parse(run.out)["edit"];
    EXPECT_EQ(edit["editor"], "Tessel");
    EXPECT_EQ(edit["original"], "Trips/DSCN0021.jpg");
    EXPECT_EQ(edit["originalSha256"], sha256);
    EXPECT_EQ(edit["filters"], nlohmann::json::array({"lut:name=Hollywood,val=0.8", "adjust:contrast=0.7"}));
    EXPECT_EQ(parseRecipe(edit["recipe"].dump()).steps, steps);

    run = runCli({"info", at("damaged.png")});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    EXPECT_NE(run.out.find("\nRecipe:         the recorded recipe cannot be applied: filters[0]: unknown filter \"nope\""),
              std::string::npos)
        << run.out;
    run = runCli({"info", "--json", at("damaged.png")});
    EXPECT_NE(nlohmann::json::parse(run.out)["edit"]["recipeProblem"].get<std::string>().find("unknown filter"),
              std::string::npos);

    // A photo that no edit made says nothing of one.
    run = runCli({"info", at("photo.jpg")});
    EXPECT_EQ(run.out.find("Edit:"), std::string::npos) << run.out;
    run = runCli({"info", "--json", at("photo.jpg")});
    EXPECT_FALSE(nlohmann::json::parse(run.out).contains("edit"));
}

TEST_F(CommandLineTest, InfoOfABrokenFileFailsWithItsName) {
    CliRun run = runCli({"info", "--json", at("broken.jpg")});
    EXPECT_EQ(run.status, cli::kExitFailed);
    EXPECT_EQ(countLines(run.err, "cannot read " + at("broken.jpg") + ": "), 1u) << run.err;
    // Nothing goes to the output stream, so a program reading the JSON is not handed half a
    // document.
    EXPECT_TRUE(run.out.empty());
}

TEST(CommandLineTables, ListTheRegistryLooksAndEffects) {
    CliRun run = runCli({"filters", "--json"});
    ASSERT_EQ(run.status, cli::kExitOk) << run.err;
    nlohmann::json filters = nlohmann::json::parse(run.out);
    bool sawQuickRot = false;
    for (const nlohmann::json& filter : filters) {
        if (filter["name"] != "quickRot") continue;
        sawQuickRot = true;
        ASSERT_EQ(filter["args"].size(), 1u);
        EXPECT_EQ(filter["args"][0],
                  nlohmann::json({{"name", "rot"}, {"type", "int"}, {"default", 0},
                                  {"range", {{"multipleOf", 90}}}, {"unit", "degrees"},
                                  {"meaning", "angle, clockwise"}, {"neutral", 0.0}}));
    }
    EXPECT_TRUE(sawQuickRot);
    EXPECT_EQ(filters.size(), 24u);

    run = runCli({"filters"});
    ASSERT_EQ(run.status, cli::kExitOk);
    for (const char* line : {"adjust: Contrast, saturation",
                             "\n  adjust contrast 0..1, 0.5 = unchanged: contrast\n",
                             "\n  quickRot rot multiples of 90 degrees, 0 = unchanged: angle, clockwise\n",
                             "\n  crop w 0..1 fraction of the width, 1 = unchanged: width",
                             "\n  flip dir 0 (none), 1 (horizontal), 2 (vertical), 0 = unchanged: direction\n",
                             "\n  gblur stdev 0..1000 thousandths of the longer side, 0 = unchanged",
                             "bg 0x00000000..0xFFFFFFFF colour as 0xAARRGGBB, default 0xFF000000: colour outside the lens"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

    run = runCli({"looks", "--json"});
    ASSERT_EQ(run.status, cli::kExitOk);
    nlohmann::json looks = nlohmann::json::parse(run.out);
    EXPECT_EQ(looks.size(), 46u);
    EXPECT_EQ(looks[0], nlohmann::json({{"id", 0}, {"name", "No Filter"}, {"aliases", nlohmann::json::array()},
                                        {"inMenu", false}, {"kind", "curves"}, {"strength", 1.0}}));
    EXPECT_EQ(looks[1]["name"], "Hollywood");
    EXPECT_EQ(looks[1]["aliases"], nlohmann::json::array({"Cinematic"}));
    // One name per look, unique, and it and each alias select that look.
    std::set<std::string> names;
    for (const nlohmann::json& look : looks) {
        EXPECT_TRUE(names.insert(look["name"].get<std::string>()).second) << look["name"];
        std::vector<std::string> selecting{look["name"].get<std::string>()};
        for (const nlohmann::json& alias : look["aliases"]) selecting.push_back(alias.get<std::string>());
        for (const std::string& name : selecting) {
            ZrRecipeParse parsed = parseFilterFlag("lut:name=" + name);
            ASSERT_TRUE(parsed.ok()) << name;
            EXPECT_EQ(resolveRecipeStep(parsed.steps.front()), "") << name;
            EXPECT_EQ(parsed.steps.front().args, (ZrFilterArgsMap{{"id", look["id"].get<double>()}})) << name;
        }
    }
    bool sawYd1 = false;
    for (const nlohmann::json& look : looks)
        if (look["id"] == 110) sawYd1 = look["strength"] == 1.17 && look["kind"] == "curves";
    EXPECT_TRUE(sawYd1);

    run = runCli({"effects", "--json"});
    ASSERT_EQ(run.status, cli::kExitOk);
    nlohmann::json effects = nlohmann::json::parse(run.out);
    EXPECT_EQ(effects.size(), 29u);
    int checked = 0;
    int offered = 0;
    for (const nlohmann::json& effect : effects) {
        if (!effect["internal"]) ++offered;
        if (effect["id"] == 999) {
            EXPECT_TRUE(effect["internal"]);
        }
        if (effect["id"] == 351) {
            EXPECT_EQ(effect["name"], "Sketch 1");
        }
        if (effect["id"] == 303) {
            EXPECT_EQ(effect["kind"], "external");
            ++checked;
        } else if (effect["id"] == 109) {
            EXPECT_EQ(effect["noise"], true);
            ++checked;
        } else if (effect["id"] == 352) {
            EXPECT_EQ(effect["parameter"], 2);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(offered, 21);

    run = runCli({"looks"});
    EXPECT_NE(run.out.find("Cinematic"), std::string::npos);
    run = runCli({"effects"});
    EXPECT_NE(run.out.find("linearLight"), std::string::npos);
}

TEST(CommandLineHelp, DocumentsEveryOption) {
    CliRun run = runCli({"--help"});
    EXPECT_EQ(run.status, cli::kExitOk);
    for (const char* word : {"apply", "info", "filters", "looks", "effects", "Exit status"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    run = runCli({"apply", "--help"});
    EXPECT_EQ(run.status, cli::kExitOk);
    for (const char* word : {"-o", "--out-dir", "--format", "{jpg,png,heic}", "--filter",
                             "NAME:ARG=VALUE", "--recipe", "--verify", "--jobs", "\"version\": 1",
                             "--files-from", "--shard", "K/N", "--max-side", "lut:name=Hollywood"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    // The default of --jobs is only asked for once the help is printed, and it is shown.
    EXPECT_NE(run.out.find("--jobs N:INT in [1 - 64]=" + std::to_string(cli::defaultJobs())), std::string::npos)
        << run.out;
    for (const char* command : {"info", "filters", "looks", "effects"}) {
        run = runCli({command, "--help"});
        EXPECT_EQ(run.status, cli::kExitOk) << command;
        EXPECT_FALSE(run.out.empty()) << command;
    }
}

}  // namespace
