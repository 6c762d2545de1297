// A photo decoded band by band (ZrPhotoRows) against the whole load of the same file: the rows,
// joined, must be the loaded image byte for byte, the metadata the same and the mean luminance
// the whole image's; a file the whole load turns, converts or reduces is left to it; a file
// whose data breaks off fails at a band with the whole load's reason.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <png.h>

#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrLoadMemory.h"
#include "engine/io/ZrPhotoRows.h"
#include "tests/io/IoFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

using iotest::TempFolder;

// Smooth gradients under noise, so that every band boundary cuts through varied MCUs.
cv::Mat photo(int width, int height, int channels = 3) {
    cv::Mat image(height, width, CV_8UC3);
    cv::randu(image, 0, 256);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            cv::Vec3b& pixel = image.at<cv::Vec3b>(y, x);
            pixel[0] = static_cast<uint8_t>((pixel[0] / 4) + x * 180 / width);
            pixel[2] = static_cast<uint8_t>((pixel[2] / 4) + y * 180 / height);
        }
    if (channels == 1) {
        cv::Mat grey;
        cv::extractChannel(image, grey, 1);
        return grey;
    }
    return image;
}

struct StreamedCase {
    const char* name;
    int width;
    int height;
    int channels;
    std::vector<int> parameters;  // OpenCV's JPEG writer's
};

const StreamedCase kStreamed[] = {
    {"4:2:0, several bands, the last one short", 1501, 977, 3, {cv::IMWRITE_JPEG_QUALITY, 90}},
    {"quality 100, odd sides", 643, 611, 3, {cv::IMWRITE_JPEG_QUALITY, 100}},
    {"progressive", 1203, 701, 3, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
    {"restart markers", 999, 555, 3, {cv::IMWRITE_JPEG_RST_INTERVAL, 7}},
    {"grey", 777, 333, 1, {}},
    {"one pixel", 1, 1, 3, {}},
    {"one band taller than the image", 64, 5, 3, {}},
};

// The photo at path streamed to its end, checked against the whole load of it: the same
// metadata, the same pixels, and the same mean luminance from sums of whole bands as OpenCV's
// mean of the whole image gives. The rows, read; nullptr when it does not stream.
std::unique_ptr<ZrPhotoRows> expectTheWholeLoad(const std::string& path) {
    ZrMetadata wholeMetadata;
    cv::Mat whole;
    EXPECT_TRUE(loadOrientedImage(path, wholeMetadata, whole));
    ZrMetadata metadata;
    std::unique_ptr<ZrPhotoRows> rows = ZrPhotoRows::open(path, metadata);
    if (!rows) return nullptr;
    EXPECT_EQ(metadata.blocks().icc, wholeMetadata.blocks().icc);
    EXPECT_EQ(metadata.blocks().exif, wholeMetadata.blocks().exif);
    EXPECT_NE(metadata.properties(), nullptr);
    EXPECT_EQ(metadata.orientation(), 1);
    const cv::Mat joined = rows->readWhole();
    EXPECT_FALSE(joined.empty());
    if (!joined.empty() && joined.size() == whole.size()) EXPECT_EQ(cv::norm(joined, whole, cv::NORM_INF), 0);
    EXPECT_FLOAT_EQ(rows->meanLuminance(), meanLuminance(whole));
    return rows;
}

// A copy of the file at path keeping the given share of its bytes, as name in the folder.
std::string cutShort(TempFolder& folder, const std::string& path, const char* name, double keep) {
    std::vector<uint8_t> bytes = iotest::readBytes(path);
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * keep));
    const std::string cut = folder.path(name);
    iotest::writeBytes(cut, bytes);
    return cut;
}

// The reason the whole load gives when it refuses the file; empty when it loads it.
std::string wholeLoadRefusal(const std::string& path) {
    test::LogCapture log;
    ZrMetadata metadata;
    cv::Mat image;
    std::string reason;
    if (loadOrientedImage(path, metadata, image, kZrLoadMaxSide, &reason)) return {};
    return reason;
}

TEST(PhotoRows, BandsJoinToTheWholeLoad) {
    TempFolder folder;
    for (const StreamedCase& c : kStreamed) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("photo.jpg");
        iotest::writeWithOpenCv(path, photo(c.width, c.height, c.channels), c.parameters);
        iotest::setExif(path, {{"Exif.Image.Make", "Acme"}, {"Exif.Image.Orientation", "1"}},
                        iotest::iccProfile("RGB ", 7));

        std::unique_ptr<ZrPhotoRows> rows = expectTheWholeLoad(path);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->size(), (ZrSize{c.width, c.height}));
        EXPECT_FALSE(rows->failed());
        EXPECT_EQ(rows->rows(0, rows->bandRows()), nullptr) << "every band was served";
    }
}

TEST(PhotoRows, LeavesWhatTheWholeLoadChangesToIt) {
    TempFolder folder;
    const cv::Mat image = photo(320, 200);
    const std::string turned = folder.path("turned.jpg");
    iotest::writeWithOpenCv(turned, image);
    iotest::setExif(turned, {{"Exif.Image.Orientation", "6"}});
    const std::string large = folder.path("large.jpg");
    iotest::writeWithOpenCv(large, image);
    iotest::PngFixture interlacedFixture{64, 48, 8, PNG_COLOR_TYPE_RGB, true};
    interlacedFixture.samples.assign(64 * 48 * 3, 0x5A);
    const std::string interlaced = folder.path("interlaced.png");
    iotest::writeBytes(interlaced, iotest::writePng(interlacedFixture));
    const std::string largePng = folder.path("large.png");
    iotest::writeWithOpenCv(largePng, image);
    const std::string bmp = folder.path("photo.bmp");
    iotest::writeWithOpenCv(bmp, image);
    cv::Mat cmykImage(64, 48, CV_8UC4, cv::Scalar(10, 200, 30, 40));
    const std::string cmyk = folder.path("cmyk.jpg");
    iotest::writeBytes(cmyk, iotest::writeCmykJpeg(cmykImage, false));
    // An ICC profile of 400 KiB in its APP2 segments: the scan starts past the file's head.
    const std::string longHeader = folder.path("long-header.jpg");
    iotest::writeWithOpenCv(longHeader, image);
    std::vector<uint8_t> icc = iotest::iccProfile("RGB ", 7);
    const uint32_t iccSize = 400u << 10;
    icc.resize(iccSize, 0x5A);
    for (int i = 0; i < 4; ++i) icc[static_cast<size_t>(i)] = static_cast<uint8_t>(iccSize >> (24 - 8 * i));
    iotest::setExif(longHeader, {{"Exif.Image.Make", "Acme"}}, icc);
    const std::string truncatedHeader = folder.path("header.jpg");
    std::vector<uint8_t> bytes = iotest::readBytes(large);
    bytes.resize(100);
    iotest::writeBytes(truncatedHeader, bytes);

    const struct {
        const char* name;
        std::string path;
        int maxSide;
    } cases[] = {
        {"turned by its orientation", turned, kZrLoadMaxSide},
        {"reduced by DCT scaling", large, 100},
        {"reduced by the cap, exactly at the DCT scale's size", large, 160},
        {"an interlaced PNG, whose passes revisit every row", interlaced, kZrLoadMaxSide},
        {"a PNG reduced by the cap", largePng, 100},
        {"a format decoded whole", bmp, kZrLoadMaxSide},
        {"CMYK, converted afterwards", cmyk, kZrLoadMaxSide},
        {"a header cut short", truncatedHeader, kZrLoadMaxSide},
        {"a header longer than the file's head", longHeader, kZrLoadMaxSide},
        {"no file", folder.path("missing.jpg"), kZrLoadMaxSide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        ZrMetadata metadata;
        EXPECT_EQ(ZrPhotoRows::open(c.path, metadata, c.maxSide), nullptr);
        EXPECT_EQ(metadata.properties(), nullptr);
        EXPECT_TRUE(log.lines().empty()) << "the whole load reports the file's failure";
        EXPECT_EQ(zrPhotoRowsBytes(c.path, c.maxSide), 0u);
    }
}

// The scan cut at two thirds: the bands above the cut come, the one it falls into fails with
// the whole load's reason and line, and so does every later request.
TEST(PhotoRows, ADataErrorMidStreamFailsWithTheLoadsReason) {
    TempFolder folder;
    const std::string whole = folder.path("whole.jpg");
    iotest::writeWithOpenCv(whole, photo(1200, 900), {cv::IMWRITE_JPEG_QUALITY, 95});
    const std::string cut = cutShort(folder, whole, "cut.jpg", 2.0 / 3);
    const std::string loadReason = wholeLoadRefusal(cut);
    ASSERT_FALSE(loadReason.empty());
    test::LogCapture log;
    ZrMetadata metadata;
    std::unique_ptr<ZrPhotoRows> rows = ZrPhotoRows::open(cut, metadata);
    ASSERT_NE(rows, nullptr);
    const ZrSize size = rows->size();
    int served = 0;
    for (int first = 0; first < size.height; first += rows->bandRows()) {
        if (!rows->rows(first, std::min(rows->bandRows(), size.height - first))) break;
        served += rows->bandRows();
    }
    EXPECT_GT(served, 0);
    EXPECT_LT(served, size.height * 2 / 3);
    EXPECT_TRUE(rows->failed());
    EXPECT_EQ(rows->reason(), loadReason);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"E Unable to get CGImage"});
    EXPECT_EQ(rows->rows(served, rows->bandRows()), nullptr);
}

TEST(PhotoRows, ServesItsBandsInOrderOnly) {
    TempFolder folder;
    const std::string path = folder.path("photo.jpg");
    iotest::writeWithOpenCv(path, photo(900, 700));
    ZrMetadata metadata;
    std::unique_ptr<ZrPhotoRows> rows = ZrPhotoRows::open(path, metadata);
    ASSERT_NE(rows, nullptr);
    const int band = rows->bandRows();
    ASSERT_LT(band, 700);
    EXPECT_EQ(rows->rows(band, band), nullptr) << "the second band first";
    EXPECT_EQ(rows->rows(0, band - 1), nullptr) << "a part of a band";
    EXPECT_NE(rows->rows(0, band), nullptr);
    EXPECT_EQ(rows->rows(0, band), nullptr) << "a band again";
    EXPECT_NE(rows->rows(band, band), nullptr);
    EXPECT_FALSE(rows->failed());
}

// Every stored layout libpng expands: the rows must be the whole load's, the profile and EXIF
// block, which a PNG may keep after its image data, the same.
TEST(PhotoRows, PngBandsJoinToTheWholeLoad) {
    TempFolder folder;
    cv::Mat rgba(731, 613, CV_8UC4);
    cv::randu(rgba, 0, 256);
    iotest::PngFixture grey16{517, 389, 16, PNG_COLOR_TYPE_GRAY};
    grey16.samples.resize(size_t(517) * 389 * 2);
    cv::Mat greySamples(1, static_cast<int>(grey16.samples.size()), CV_8U, grey16.samples.data());
    cv::randu(greySamples, 0, 256);
    iotest::PngFixture palette{333, 222, 4, PNG_COLOR_TYPE_PALETTE};
    for (int i = 0; i < 16; ++i) palette.palette.insert(palette.palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * 5)});
    palette.paletteAlpha = {0, 64, 128, 255};
    palette.samples.resize(size_t(333 + 1) / 2 * 222);
    cv::Mat paletteSamples(1, static_cast<int>(palette.samples.size()), CV_8U, palette.samples.data());
    cv::randu(paletteSamples, 0, 256);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"RGB", {}},
        {"RGBA", {}},
        {"16-bit grey", iotest::writePng(grey16)},
        {"4-bit palette with transparency", iotest::writePng(palette)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("photo.png");
        if (std::string(c.name) == "RGB")
            iotest::writeWithOpenCv(path, photo(1201, 999));
        else if (std::string(c.name) == "RGBA")
            iotest::writeWithOpenCv(path, rgba);
        else
            iotest::writeBytes(path, c.bytes);
        iotest::setExif(path, {{"Exif.Image.Make", "Acme"}}, iotest::iccProfile("RGB ", 3));

        EXPECT_NE(expectTheWholeLoad(path), nullptr);
    }

    // Cut inside its image data: the whole load's reason at a band.
    const std::string whole = folder.path("whole.png");
    iotest::writeWithOpenCv(whole, photo(1500, 1000));
    const std::string cut = cutShort(folder, whole, "cut.png", 0.5);
    const std::string loadReason = wholeLoadRefusal(cut);
    ASSERT_FALSE(loadReason.empty());
    test::LogCapture log;
    ZrMetadata metadata;
    std::unique_ptr<ZrPhotoRows> rows = ZrPhotoRows::open(cut, metadata);
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(rows->readWhole().empty());
    EXPECT_EQ(rows->reason(), loadReason);
}

// Left early, with the decoder blocked on a full ring: the destructor stops it.
TEST(PhotoRows, LeftUnreadItStopsItsDecoder) {
    TempFolder folder;
    const std::string path = folder.path("photo.jpg");
    iotest::writeWithOpenCv(path, photo(2000, 1500));
    for (int readBands : {0, 1, 3}) {
        ZrMetadata metadata;
        std::unique_ptr<ZrPhotoRows> rows = ZrPhotoRows::open(path, metadata);
        ASSERT_NE(rows, nullptr);
        for (int band = 0; band < readBands; ++band)
            ASSERT_NE(rows->rows(band * rows->bandRows(), rows->bandRows()), nullptr);
        rows.reset();
    }
}

// A save straight from the decoder holds its bands, not the decoded image and its output.
TEST(PhotoRows, ABatchCountsAStreamedLoadAtItsBands) {
    TempFolder folder;
    const std::string path = folder.path("photo.jpg");
    iotest::writeWithOpenCv(path, photo(2000, 1500));
    const uint64_t pixels = 2000 * 1500;
    const uint64_t rendered = zrLoadMemoryBytes(path, kZrLoadMaxSide, ZrLoadUse::rendered);
    const uint64_t streamed = zrLoadMemoryBytes(path, kZrLoadMaxSide, ZrLoadUse::streamedSave);
    EXPECT_GE(rendered, 8 * pixels);
    EXPECT_GE(streamed, zrPhotoRowsBytes(path) + iotest::readBytes(path).size());
    EXPECT_LT(streamed, rendered / 2);
    // Streamed into the source texture: the bands decoded before the upload begins and the two
    // images of the render, but no whole decoded copy.
    const uint64_t streamedRender = zrLoadMemoryBytes(path, kZrLoadMaxSide, ZrLoadUse::streamedRender);
    EXPECT_GE(streamedRender, 8 * pixels + zrPhotoRowsBytes(path, kZrLoadMaxSide, true));
    EXPECT_GT(zrPhotoRowsBytes(path, kZrLoadMaxSide, true), zrPhotoRowsBytes(path));
    EXPECT_LT(streamedRender, rendered);

    const std::string turned = folder.path("turned.jpg");
    iotest::writeWithOpenCv(turned, photo(2000, 1500));
    iotest::setExif(turned, {{"Exif.Image.Orientation", "3"}});
    for (ZrLoadUse use : {ZrLoadUse::streamedSave, ZrLoadUse::streamedRender})
        EXPECT_EQ(zrLoadMemoryBytes(turned, kZrLoadMaxSide, use), zrLoadMemoryBytes(turned, kZrLoadMaxSide, ZrLoadUse::rendered));
}

}  // namespace
