// Decoding by content: every format and stored layout against the pixels it was written from,
// the load's B, G, R, A layout against the channel rules applied to the file's own layout, and
// hostile or broken files failing with their line.

#include <gtest/gtest.h>

#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "engine/io/ZrImageIO.h"
#include "tests/io/IoFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

using iotest::TempFolder;

// The load's channel step, written out from the rules: 1 grey, 2 second plane as grey with the
// first as its alpha, 3 RGB, 4 RGBA.
cv::Mat channelRule(const cv::Mat& file) {
    cv::Mat bgra;
    switch (file.channels()) {
    case 1: cv::cvtColor(file, bgra, cv::COLOR_GRAY2BGRA); break;
    case 2: {
        std::vector<cv::Mat> planes;
        cv::split(file, planes);
        // The merge order is B, G, R, A, so the grey plane goes in three times. A stored pair of
        // 50, 100 becomes 100, 100, 100, 50.
        cv::merge(std::vector<cv::Mat>{planes[1], planes[1], planes[1], planes[0]}, bgra);
        break;
    }
    // Swaps red and blue and adds an alpha of 255, since the file had none.
    case 3: cv::cvtColor(file, bgra, cv::COLOR_RGB2BGRA); break;
    default: cv::cvtColor(file, bgra, cv::COLOR_RGBA2BGRA); break;
    }
    return bgra;
}

// Both layouts of one file: the decoder's and the load's, which must agree with the rules.
struct BothLayouts {
    // As decodeImageFile gives it: one to four channels, colours in R, G, B order.
    cv::Mat file;
    // As loadOrientedImage gives it: four channels whatever the file stored.
    cv::Mat bgra;
    ZrMetadata metadata;
};

// Decodes the file twice, once through each entry point, and compares the two pixel by pixel. That
// needs a file which the load neither turns nor shrinks. Failures are recorded with EXPECT because
// the ASSERT macros cannot be used in a function that returns a value; callers therefore check the
// result before they use it.
BothLayouts decodeBoth(const std::string& path) {
    BothLayouts both;
    EXPECT_TRUE(decodeImageFile(path, both.file, both.metadata)) << path;
    ZrMetadata loaded;
    EXPECT_TRUE(loadOrientedImage(path, loaded, both.bgra)) << path;
    // A failed decode has already been reported above, and comparing an empty image would only add
    // noise.
    if (!both.file.empty() && !both.bgra.empty()) {
        EXPECT_EQ(both.bgra.type(), CV_8UC4);
        EXPECT_EQ(iotest::maxDifference(both.bgra, channelRule(both.file)), 0) << path;
    }
    return both;
}

struct FormatCase {
    const char* writeAs;   // OpenCV's encoder
    const char* storedAs;  // the file's misleading name
    int channels;          // written
    double minimumPsnr;    // 0: lossless, every sample exact
    // Key and value pairs handed to OpenCV's encoder; an empty list takes its defaults.
    std::vector<int> parameters;
};

TEST(DecodeByContent, EveryFormatGivesTheWrittenPixelsInRgbOrder) {
    // A WebP quality above 100 is OpenCV's way of asking for lossless, which the zero in the
    // next-to-last field relies on. JPEG loses detail, so it only has to stay above 38 dB.
    const FormatCase cases[] = {
        {".png", "png.jpg", 3, 0, {}},
        {".png", "png-alpha.dat", 4, 0, {}},
        {".tif", "tiff.png", 3, 0, {}},
        {".tif", "tiff-alpha", 4, 0, {}},
        {".webp", "webp.heic", 3, 0, {cv::IMWRITE_WEBP_QUALITY, 101}},
        {".webp", "webp-alpha.png", 4, 0, {cv::IMWRITE_WEBP_QUALITY, 101}},
        {".bmp", "bmp.tif", 3, 0, {}},
        {".jpg", "jpeg.png", 3, 38, {cv::IMWRITE_JPEG_QUALITY, 95}},
    };
    TempFolder folder;
    const cv::Mat picture = iotest::testPicture(64, 48);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.storedAs);
        cv::Mat written;
        if (c.channels == 3)
            cv::cvtColor(picture, written, cv::COLOR_BGRA2BGR);
        else
            written = picture.clone();
        // Alpha rises by column from 3 to 3 + 63 * 4 = 255, so it fits a byte and never reaches 0.
        // Under zero alpha an encoder may discard the colour, and the exact comparison would then
        // fail.
        if (c.channels == 4)
            for (int y = 0; y < written.rows; ++y)
                for (int x = 0; x < written.cols; ++x)
                    written.at<cv::Vec4b>(y, x)[3] = static_cast<uint8_t>(3 + x * 4);
        // OpenCV picks its encoder from the extension, so the picture is written under the true
        // one and renamed afterwards. From then on only the content tells the format.
        const std::string temporary = folder.path(std::string("source") + c.writeAs);
        iotest::writeWithOpenCv(temporary, written, c.parameters);
        const std::string path = folder.path(c.storedAs);
        std::filesystem::rename(temporary, path);

        BothLayouts both = decodeBoth(path);
        // Stops here on a failed decode or a wrong layout, as the comparison below needs matching
        // images.
        ASSERT_EQ(both.file.channels(), c.channels);
        cv::Mat expected;
        cv::cvtColor(written, expected, c.channels == 3 ? cv::COLOR_BGR2RGB : cv::COLOR_BGRA2RGBA);
        if (c.minimumPsnr == 0)
            EXPECT_EQ(iotest::maxDifference(both.file, expected), 0);
        else
            EXPECT_GT(iotest::psnr(both.file, expected), c.minimumPsnr);
        // Rows must follow each other without padding; the PNG test below reads the samples as one
        // run of bytes.
        EXPECT_TRUE(both.file.isContinuous());
        ASSERT_NE(both.metadata.properties(), nullptr);
        EXPECT_EQ(both.metadata.properties()->integer("PixelWidth"), 64);
        EXPECT_EQ(both.metadata.properties()->integer("PixelHeight"), 48);
    }
}

struct PngCase {
    const char* name;
    iotest::PngFixture fixture;
    std::vector<uint8_t> expected;  // the file layout's samples, row after row
    int channels;
};

// PNG stores 16-bit samples with the high byte first: 1000 becomes 3, 232.
std::vector<uint8_t> big16(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) {
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value & 0xff));
    }
    return bytes;
}

TEST(DecodePng, StoredLayoutsExpandToEightBitSamples) {
    // Four by two pixels of three samples, all 24 different, so that a pixel put in the wrong
    // place by interlacing shows up.
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120,
                                      130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240};
    // 128 and 129 lie on either side of the first rounding step: 128 / 257 = 0.498 gives 0 and 129
    // / 257 = 0.502 gives 1.
    const std::vector<uint8_t> grey16 = big16({65535, 257, 32896, 128, 129, 0});
    auto fixture = [](int width, int height, int bitDepth, int colorType, std::vector<uint8_t> samples) {
        iotest::PngFixture fixture;
        fixture.width = width;
        fixture.height = height;
        fixture.bitDepth = bitDepth;
        fixture.colorType = colorType;
        fixture.samples = std::move(samples);
        return fixture;
    };
    iotest::PngFixture greyTransparent = fixture(2, 1, 8, PNG_COLOR_TYPE_GRAY, {7, 9});
    // The second pixel equals the transparent grey and gets alpha 0, while the first gets 255.
    // With alpha first that makes 255, 7, 0, 9.
    greyTransparent.transparentGrey = 9;
    // The same rule with deep samples: 1000 / 257 = 3.89 gives grey 4 and stays opaque, and 65535
    // gives grey 255 with alpha 0.
    iotest::PngFixture deepTransparent = fixture(2, 1, 16, PNG_COLOR_TYPE_GRAY, big16({1000, 65535}));
    deepTransparent.transparentGrey = 65535;
    iotest::PngFixture palette = fixture(3, 1, 8, PNG_COLOR_TYPE_PALETTE, {2, 0, 1});
    palette.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The alpha list is shorter than the palette, and entries past its end are opaque. The indices
    // 2, 0, 1 therefore decode with alpha 255, 0 and 128.
    palette.paletteAlpha = {0, 128};
    iotest::PngFixture interlaced = fixture(4, 2, 8, PNG_COLOR_TYPE_RGB, rgb);
    interlaced.interlaced = true;
    iotest::PngFixture gamma = fixture(4, 2, 8, PNG_COLOR_TYPE_RGB, rgb);
    gamma.gamma = 1 / 2.2;
    // In the 4-bit case a row of three pixels fills two bytes and the last half byte is padding.
    // Each sample is multiplied by 17, so that 0xf reaches 255 and 0x8 becomes 136.
    const PngCase cases[] = {
        {"grey", fixture(3, 2, 8, PNG_COLOR_TYPE_GRAY, {0, 1, 127, 128, 254, 255}), {0, 1, 127, 128, 254, 255}, 1},
        // Two 4-bit pixels per byte: 0x0, 0xf, 0x8, 0x1, 0xe, 0x7.
        {"grey 4-bit", fixture(3, 2, 4, PNG_COLOR_TYPE_GRAY, {0x0f, 0x80, 0x1e, 0x70}), {0, 255, 136, 17, 238, 119}, 1},
        // 16-bit: each sample divided by 257 and rounded.
        {"grey 16-bit", fixture(3, 2, 16, PNG_COLOR_TYPE_GRAY, grey16), {255, 1, 128, 0, 1, 0}, 1},
        // Alpha first, so that the second channel is the grey.
        {"grey and alpha", fixture(2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {100, 50, 200, 250}), {50, 100, 250, 200}, 2},
        {"grey with tRNS", greyTransparent, {255, 7, 0, 9}, 2},
        {"grey 16-bit with tRNS", deepTransparent, {255, 4, 0, 255}, 2},
        {"palette with tRNS", palette, {7, 8, 9, 255, 1, 2, 3, 0, 4, 5, 6, 128}, 4},
        {"interlaced RGB", interlaced, rgb, 3},
        // Gamma is left as stored: the samples come back unchanged.
        {"RGB with gAMA", gamma, rgb, 3},
    };
    TempFolder folder;
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("case.png");
        iotest::writeBytes(path, iotest::writePng(c.fixture));
        BothLayouts both = decodeBoth(path);
        ASSERT_EQ(both.file.channels(), c.channels);
        ASSERT_EQ(both.file.cols, c.fixture.width);
        ASSERT_EQ(both.file.rows, c.fixture.height);
        // The range from datastart to dataend also covers padding between rows, so this comparison
        // holds only for a continuous image.
        std::vector<uint8_t> samples(both.file.datastart, both.file.dataend);
        EXPECT_EQ(samples, c.expected);
    }
}

TEST(DecodePng, SixteenBitRgbFromOpenCvRoundsEachSample) {
    TempFolder folder;
    cv::Mat stored(1, 4, CV_16UC3);
    // Several values tell rounding from merely dropping the low byte: 129 must give 1 where a
    // shift gives 0, and 64000 must give 249 where a shift gives 250. The pair 385 and 386
    // straddles the step from 1 to 2.
    const int values[] = {65535, 257, 0, 32896, 65407, 65408, 128, 129, 385, 386, 1000, 64000};
    for (int i = 0; i < 12; ++i) stored.ptr<uint16_t>()[i] = static_cast<uint16_t>(values[i]);
    const std::string path = folder.path("sixteen.png");
    iotest::writeWithOpenCv(path, stored);
    cv::Mat image;
    ZrMetadata metadata;
    ASSERT_TRUE(decodeImageFile(path, image, metadata));
    ASSERT_EQ(image.type(), CV_8UC3);
    // OpenCV stored B, G, R; the decoder gives R, G, B. Each value is round(v / 257).
    for (int pixel = 0; pixel < 4; ++pixel)
        for (int channel = 0; channel < 3; ++channel) {
            // Mirrors the channel within its pixel: red of pixel 0 comes from values[2], which is
            // 0, and blue from values[0], which is 65535.
            int stored16 = values[pixel * 3 + (2 - channel)];
            // Ties cannot occur, because 257 is odd and no whole number divided by it ends in
            // exactly one half.
            int expected = static_cast<int>(std::lround(stored16 / 257.0));
            EXPECT_EQ(image.at<cv::Vec3b>(0, pixel)[channel], expected) << stored16;
        }
}

TEST(DecodeJpeg, CmykAndYcckWithInvertedAdobeValuesGiveRgb) {
    TempFolder folder;
    cv::Mat cmyk(16, 16, CV_8UC4);
    cv::randu(cmyk, 0, 256);
    // Raw noise would lose too much in JPEG compression; smoothing keeps the error within the
    // tolerance checked below.
    cv::GaussianBlur(cmyk, cmyk, {5, 5}, 2);
    // YCCK stores the first three inks as luma and chroma and leaves K as it is, so both variants
    // must give the same RGB within the tolerance.
    for (bool ycck : {false, true}) {
        SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
        const std::string path = folder.path("cmyk.jpg");
        iotest::writeBytes(path, iotest::writeCmykJpeg(cmyk, ycck));
        cv::Mat image;
        ZrMetadata metadata;
        ASSERT_TRUE(decodeImageFile(path, image, metadata));
        ASSERT_EQ(image.type(), CV_8UC3);
        // Inverted storage: 255 means no ink, so R = C' * K' / 255.
        cv::Mat expected(cmyk.size(), CV_8UC3);
        for (int y = 0; y < cmyk.rows; ++y)
            for (int x = 0; x < cmyk.cols; ++x) {
                // The fourth value is K'. A C' of 200 with a K' of 128 gives 200 * 128 / 255 =
                // 100.4, stored as 100, and a K' of 0 gives black whatever the other three are.
                cv::Vec4b v = cmyk.at<cv::Vec4b>(y, x);
                for (int c = 0; c < 3; ++c)
                    expected.at<cv::Vec3b>(y, x)[c] = static_cast<uint8_t>(std::lround(v[c] * v[3] / 255.0));
            }
        EXPECT_LE(iotest::maxDifference(image, expected), 4);
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
        // Both images come from the same file, so the lossy step cancels out and the match has to
        // be exact.
        EXPECT_EQ(iotest::maxDifference(bgra, channelRule(image)), 0);
    }
}

TEST(DecodeJpeg, ProgressiveArithmeticAndGreyFilesDecodeLikeLibjpeg) {
    TempFolder folder;
    const cv::Mat picture = iotest::testPicture(80, 56);
    cv::Mat bgr, rgb, grey;
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    cv::cvtColor(picture, rgb, cv::COLOR_BGRA2RGB);
    cv::cvtColor(picture, grey, cv::COLOR_BGRA2GRAY);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uchar> progressive, greyJpeg;
    cv::imencode(".jpg", bgr, progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1, cv::IMWRITE_JPEG_QUALITY, 92});
    cv::imencode(".jpg", grey, greyJpeg);
    // The arithmetic writer is handed the picture in R, G, B order, unlike OpenCV's encoder, which
    // expects B, G, R.
    const Case cases[] = {
        {"progressive", progressive},
        {"arithmetic", iotest::writeArithmeticJpeg(rgb)},
        {"grey", greyJpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("case.jpg");
        iotest::writeBytes(path, c.bytes);
        BothLayouts both = decodeBoth(path);
        // OpenCV's libjpeg decode of the same file, in the same channel order.
        cv::Mat reference = cv::imdecode(c.bytes, cv::IMREAD_UNCHANGED);
        // Without a reference there is nothing to compare with, so a file OpenCV cannot decode
        // fails the case.
        ASSERT_FALSE(reference.empty());
        if (reference.channels() == 3) cv::cvtColor(reference, reference, cv::COLOR_BGR2RGB);
        EXPECT_LE(iotest::maxDifference(both.file, reference), 1);
        // Agreement with the reference would miss a mistake that both decoders make, so the result
        // is also held against the picture that went in.
        EXPECT_GT(iotest::psnr(both.file, reference.channels() == 1 ? grey : rgb), 30);
    }
}

// A valid small JPEG of each kind whose frame header then claims another size.
std::vector<uint8_t> withJpegSize(std::vector<uint8_t> bytes, int width, int height) {
    // Starts after the two-byte start marker and looks for the first frame header, 0xc0 for
    // baseline or 0xc2 for progressive. This is a plain byte search and not a walk over segments,
    // so the same pair must not occur in an earlier segment. If none is found, the bytes come back
    // unchanged.
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xff && (bytes[i + 1] == 0xc0 || bytes[i + 1] == 0xc2)) {
            // Two length bytes and one precision byte follow the marker, then height and width
            // with the high byte first. A height of 3000 is written as 0x0b, 0xb8. Each field has
            // 16 bits, so 65535 is the largest size that can be claimed.
            bytes[i + 5] = static_cast<uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<uint8_t>(height);
            bytes[i + 7] = static_cast<uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    }
    return bytes;
}

TEST(DecodeFailures, BrokenAndHostileFilesFailWithTheirLine) {
    TempFolder folder;
    const cv::Mat picture = iotest::testPicture(64, 48);
    cv::Mat bgr;
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    auto encoded = [&](const char* extension, std::vector<int> parameters = {}) {
        std::vector<uchar> bytes;
        cv::imencode(extension, bgr, bytes, parameters);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    // Cutting the tail off leaves the signature at the front, so the format is still recognised
    // and the failure comes later, when the image is read.
    auto half = [](std::vector<uint8_t> bytes) {
        bytes.resize(bytes.size() / 2);
        return bytes;
    };
    const std::string heicPath = folder.path("source.heic");
    {
        cv::Mat rgb;
        cv::cvtColor(picture, rgb, cv::COLOR_BGRA2RGB);
        iotest::writeHeif(heicPath, rgb, 1, 0);
    }
    // Samples of 32 bits, which is the number the expected line reports.
    cv::Mat floats(8, 8, CV_32FC1, cv::Scalar(0.5));
    std::vector<uchar> floatTiff;
    cv::imencode(".tif", floats, floatTiff);
    std::vector<uint8_t> hugeTiff = encoded(".tif");
    // ImageWidth and ImageLength of the first IFD as 100000 (LONG values).
    {
        // Bytes 4 to 7 of a TIFF header give the offset of the first directory, read here as
        // little-endian. The top byte is widened to unsigned first, because shifting a value of
        // 128 or more by 24 would overflow an int.
        uint32_t ifd = hugeTiff[4] | (hugeTiff[5] << 8) | (hugeTiff[6] << 16) | (uint32_t(hugeTiff[7]) << 24);
        int count = hugeTiff[ifd] | (hugeTiff[ifd + 1] << 8);
        for (int i = 0; i < count; ++i) {
            // A directory is a two-byte count followed by entries of 12 bytes: tag, type, count,
            // and the value at offset 8.
            uint8_t* entry = hugeTiff.data() + ifd + 2 + 12 * i;
            int tag = entry[0] | (entry[1] << 8);
            if (tag == 256 || tag == 257) {
                // The type has to become LONG as well, since a SHORT ends at 65535 and could not
                // hold 100000.
                entry[2] = 4, entry[3] = 0;
                uint32_t value = 100000;
                // Copied bytewise because the entry may not be aligned. The value goes in with the
                // machine's byte order, which has to be little-endian to match the file.
                std::memcpy(entry + 8, &value, 4);
            }
        }
    }
    // The extended header holds width and height less one in 24 bits each, so three 0xff bytes
    // stand for 16777215 + 1 = 16777216.
    std::vector<uint8_t> hugeWebp = {'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X',
                                     10, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // The complete log of the decode, a single line with its level letter in front.
        const char* line;
    };
    // The expected lines follow how far the decode gets: no known format, a known format without a
    // usable image, or a header that is readable but refused. Refusal has to rest on the header
    // alone, as 100000 x 100000 pixels of three bytes would take 30 GB.
    const Case cases[] = {
        {"empty file", {}, "E Unable to create image source"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "E Unable to create image source"},
        {"half a JPEG", half(encoded(".jpg")), "E Unable to get CGImage"},
        {"half a progressive JPEG", half(encoded(".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1})), "E Unable to get CGImage"},
        {"half a PNG", half(encoded(".png")), "E Unable to get CGImage"},
        {"half a HEIC", half(iotest::readBytes(heicPath)), "E Unable to get CGImage"},
        {"half a TIFF", half(encoded(".tif")), "E Unable to get CGImage"},
        {"half a WebP", half(encoded(".webp")), "E Unable to get CGImage"},
        {"half a BMP", half(encoded(".bmp")), "E Unable to get CGImage"},
        {"JPEG markers only", {0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0}, "E Unable to get CGImage"},
        // Whole segments, but the scan stops at the end marker long before its last block.
        {"JPEG announcing 4000 x 3000", withJpegSize(encoded(".jpg"), 4000, 3000), "E Unable to get CGImage"},
        {"float TIFF", {floatTiff.begin(), floatTiff.end()}, "E Unexpected bits per component: 32"},
        {"PNG announcing 100000 x 100000", iotest::pngHeaderOnly(100000, 100000),
         "E Image too large to decode: 100000 x 100000"},
        {"progressive JPEG announcing 60000 x 60000",
         withJpegSize(encoded(".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), 60000, 60000),
         "E Image too large to decode: 60000 x 60000"},
        {"TIFF announcing 100000 x 100000", hugeTiff, "E Image too large to decode: 100000 x 100000"},
        // libwebp refuses a canvas past its format's limit in the header itself.
        {"WebP announcing 16777216 x 16777216", hugeWebp, "E Unable to get CGImage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("broken");
        iotest::writeBytes(path, c.bytes);
        // A new capture for each case, so that lines of an earlier one are not counted.
        test::LogCapture log;
        cv::Mat image;
        ZrMetadata metadata;
        EXPECT_FALSE(decodeImageFile(path, image, metadata));
        // The whole list is compared, so an extra line fails the case just as a missing one does.
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(image.empty());
    }
    test::LogCapture log;
    cv::Mat image;
    ZrMetadata metadata;
    // A missing file and a folder are treated alike. One capture spans both calls, hence the two
    // equal lines below.
    EXPECT_FALSE(decodeImageFile(folder.path("missing.jpg"), image, metadata));
    EXPECT_FALSE(decodeImageFile(folder.folder().string(), image, metadata));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"E Unable to create image source",
                                                     "E Unable to create image source"}));
}

// The header and metadata alone: what the decode and the load would give, without decoding, also
// for a file far larger than the load takes (its scan data is missing altogether here).
TEST(ImageInfo, HeaderGivesTheStoredAndTheLoadedSizeWithoutDecoding) {
    TempFolder folder;
    const cv::Mat picture = iotest::testPicture(64, 48);
    cv::Mat bgr;
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", bgr, jpeg);
    std::vector<uint8_t> huge = withJpegSize({jpeg.begin(), jpeg.end()}, 24000, 16000);
    // Only the front half is kept: the header is intact, but the pixels cannot be decoded.
    huge.resize(huge.size() / 2);
    iotest::writeBytes(folder.path("huge.jpg"), huge);
    iotest::writeWithOpenCv(folder.path("turned.jpg"), bgr);
    // Orientation 6 is a quarter turn, so the stored 64 x 48 must be announced as 48 x 64 once
    // loaded.
    iotest::setExif(folder.path("turned.jpg"), {{"Exif.Image.Orientation", "6"}});
    // Larger than the start of a file the header is read from first: noise at quality 100.
    cv::Mat noise(1800, 1800, CV_8UC3);
    cv::randu(noise, 0, 256);
    iotest::writeWithOpenCv(folder.path("large.jpg"), noise, {cv::IMWRITE_JPEG_QUALITY, 100});
    iotest::setExif(folder.path("large.jpg"), {{"Exif.Image.Orientation", "8"}, {"Exif.Image.Make", "Acme"}});
    // Guards the test itself: at 4 MiB or less this case would no longer be sure to exceed the
    // first read.
    ASSERT_GT(std::filesystem::file_size(folder.path("large.jpg")), 4u << 20);
    iotest::PngFixture greyAlpha;
    greyAlpha.width = 2;
    greyAlpha.height = 1;
    greyAlpha.bitDepth = 8;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.samples = {100, 50, 200, 250};
    iotest::writeBytes(folder.path("grey-alpha.png"), iotest::writePng(greyAlpha));

    struct Case {
        const char* name;
        const char* format;
        // The first four numbers describe the file as stored; the loaded size is what remains
        // after turning and shrinking.
        int width, height, channels, orientation, loadedWidth, loadedHeight;
    };
    // The load limits the longer side to 8192, so 24000 x 16000 shrinks to 8192 x 5461, from 16000
    // * 8192 / 24000 = 5461.3. The square large.jpg keeps its size through its turn.
    const Case cases[] = {
        {"huge.jpg", "jpeg", 24000, 16000, 3, 1, 8192, 5461},
        {"turned.jpg", "jpeg", 64, 48, 3, 6, 48, 64},
        {"grey-alpha.png", "png", 2, 1, 2, 1, 2, 1},
        {"large.jpg", "jpeg", 1800, 1800, 3, 8, 1800, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZrImageInfo info;
        ZrMetadata metadata;
        ASSERT_TRUE(readImageInfo(folder.path(c.name), info, metadata));
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.orientation, c.orientation);
        EXPECT_EQ(info.loadedWidth, c.loadedWidth);
        EXPECT_EQ(info.loadedHeight, c.loadedHeight);
        ASSERT_NE(metadata.properties(), nullptr);
        // The property keeps the stored width, also where the load would turn or shrink the image.
        EXPECT_EQ(metadata.properties()->integer("PixelWidth"), c.width);
        // The same properties as a full decode reads.
        cv::Mat pixels;
        ZrMetadata decodedMetadata;
        // Applies only to files that decode in full; huge.jpg, with half its data gone, has
        // nothing to compare.
        if (decodeImageFile(folder.path(c.name), pixels, decodedMetadata)) {
            ASSERT_NE(decodedMetadata.properties(), nullptr);
            EXPECT_EQ(metadata.orientation(), decodedMetadata.orientation());
            const ZrProperties* camera = metadata.properties()->child("{TIFF}");
            const ZrProperties* decodedCamera = decodedMetadata.properties()->child("{TIFF}");
            // Either both reads find the camera group or neither does; the pointers are used right
            // after this.
            ASSERT_EQ(camera == nullptr, decodedCamera == nullptr);
            if (camera) EXPECT_EQ(camera->text("Make"), decodedCamera->text("Make"));
        }
        // What the header promises, the load keeps.
        cv::Mat loaded;
        ZrMetadata loadedMetadata;
        if (loadOrientedImage(folder.path(c.name), loadedMetadata, loaded)) {
            EXPECT_EQ(loaded.cols, c.loadedWidth);
            EXPECT_EQ(loaded.rows, c.loadedHeight);
        }
    }
}

// Flips bytes inside the EXIF segment of a JPEG, offsets included: metadata that cannot be
// parsed must not cost the pixels.
// A header whose segments run on past the start of the file that is read first (here an ICC
// profile in its APP2 segments: beyond the first 64 KiB, and beyond the 256 KiB read next) is
// read whole, not cut off.
TEST(ImageInfo, MetadataLongerThanTheFirstReadIsReadWhole) {
    for (const uint32_t size : {100u << 10, 400u << 10}) {
        SCOPED_TRACE(size);
        iotest::TempFolder folder;
        cv::Mat noise(600, 600, CV_8UC3);
        cv::randu(noise, 0, 256);
        iotest::writeWithOpenCv(folder.path("long-header.jpg"), noise, {cv::IMWRITE_JPEG_QUALITY, 95});
        std::vector<uint8_t> icc = iotest::iccProfile("RGB ", 7);
        icc.resize(size, 0x5A);
        for (int i = 0; i < 4; ++i) icc[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
        iotest::setExif(folder.path("long-header.jpg"), {{"Exif.Image.Make", "Acme"}}, icc);
        ZrImageInfo info;
        ZrMetadata metadata;
        ASSERT_TRUE(readImageInfo(folder.path("long-header.jpg"), info, metadata));
        EXPECT_EQ(info.width, 600);
        EXPECT_EQ(metadata.blocks().icc, icc);
        ASSERT_NE(metadata.properties(), nullptr);
        ASSERT_NE(metadata.properties()->child("{TIFF}"), nullptr);
        EXPECT_EQ(metadata.properties()->child("{TIFF}")->text("Make"), "Acme");
    }
}

// Flips bytes inside the EXIF segment of a JPEG, offsets included: metadata that cannot be
// parsed must not cost the pixels.
TEST(DecodeFailures, ExifWithBrokenOffsetsNeverFailsTheImage) {
    TempFolder folder;
    const std::string source = folder.path("source.jpg");
    cv::Mat bgr;
    cv::cvtColor(iotest::testPicture(48, 32), bgr, cv::COLOR_BGRA2BGR);
    iotest::writeWithOpenCv(source, bgr);
    // The tags are spread over the image, photo and GPS directories, so the segment holds several
    // offsets for the damage to hit.
    iotest::setExif(source, {{"Exif.Image.Make", "Acme"},
                             {"Exif.Image.Model", "One"},
                             {"Exif.Photo.DateTimeOriginal", "2020:01:02 03:04:05"},
                             {"Exif.Photo.UserComment", "charset=Ascii a comment"},
                             {"Exif.GPSInfo.GPSLatitude", "35/1 40/1 1234/100"},
                             {"Exif.GPSInfo.GPSLatitudeRef", "N"}});
    // Each round starts from a copy of these bytes, so damage does not add up from one round to
    // the next.
    const std::vector<uint8_t> clean = iotest::readBytes(source);
    size_t start = 0, end = 0;
    for (size_t i = 2; i + 4 < clean.size(); ++i)
        if (clean[i] == 0xff && clean[i + 1] == 0xe1) {
            // Skips the marker, the length and the six-byte Exif signature, 2 + 2 + 6 bytes, to
            // reach the TIFF data. The length counts its own two bytes, so the segment ends at i +
            // 2 + length: found at 20 with length 300, the range is 30 up to but not including
            // 322. Damage kept inside it leaves the JPEG's own structure whole.
            start = i + 10;
            end = i + 2 + ((clean[i + 2] << 8) | clean[i + 3]);
            break;
        }
    // Also catches a file without the segment, where both stay 0 and the remainder taken below
    // would divide by zero.
    ASSERT_LT(start, end);
    cv::Mat expected;
    ZrMetadata metadata;
    ASSERT_TRUE(loadOrientedImage(source, metadata, expected));
    ASSERT_NE(metadata.properties(), nullptr);

    // A fixed seed makes the rounds repeatable, so the round number printed on failure leads back
    // to the same bytes.
    std::mt19937 random(20240501);
    const std::string broken = folder.path("broken.jpg");
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = clean;
        // One to eight writes. Fewer bytes may really change, since a position can repeat and a
        // new value can equal the old one.
        int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[start + random() % (end - start)] = static_cast<uint8_t>(random());
        iotest::writeBytes(broken, bytes);
        test::LogCapture log;
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(broken, metadata, bgra)) << round;
        int orientation = metadata.orientation();
        // A broken Orientation is reported and ignored; any valid one turns the pixels.
        if (orientation >= 1 && orientation <= 8) {
            // Turning and mirroring only move pixels, so the count stays at 48 * 32 = 1536 even
            // when width and height swap.
            EXPECT_EQ(bgra.total(), expected.total());
            if (orientation == 1) {
                EXPECT_EQ(iotest::maxDifference(bgra, expected), 0) << round;
            }
        } else {
            // Values outside 1 to 8 must leave the picture exactly as the undamaged file gives it.
            EXPECT_EQ(iotest::maxDifference(bgra, expected), 0) << round;
        }
    }
}

}  // namespace

namespace {

// An animated WebP, lossless: the first frame is what loads, on its canvas.
TEST(DecodeWebp, AnAnimationGivesItsFirstFrame) {
    constexpr int kWidth = 12, kHeight = 8;
    WebPAnimEncoderOptions options;
    ASSERT_TRUE(WebPAnimEncoderOptionsInit(&options));
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
    ASSERT_NE(encoder, nullptr);
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    // Lossless coding allows the exact comparison at the end, and exact also forbids changes to
    // colour under zero alpha.
    config.lossless = 1;
    config.exact = 1;
    cv::Mat first(kHeight, kWidth, CV_8UC4), second(kHeight, kWidth, CV_8UC4, cv::Scalar(200, 10, 10, 255));
    // The values are laid out as R, G, B, A, not in OpenCV's usual order, because the import below
    // reads them so and the decoder returns them so. None overflows a byte: the largest are 11 *
    // 20 = 220, 7 * 30 = 210 and 55 + 11 * 15 = 220.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) first.at<cv::Vec4b>(y, x) = {uint8_t(x * 20), uint8_t(y * 30), 90, uint8_t(55 + x * 15)};
    int timestamp = 0;
    for (const cv::Mat* frame : {&first, &second}) {
        WebPPicture picture;
        ASSERT_TRUE(WebPPictureInit(&picture));
        // Set before the import, so that the pixels are kept as ARGB; converting them to YUV would
        // already lose precision.
        picture.use_argb = 1;
        picture.width = kWidth;
        picture.height = kHeight;
        ASSERT_TRUE(WebPPictureImportRGBA(&picture, frame->data, static_cast<int>(frame->step[0])));
        EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null frame closes the animation. Its timestamp of 200 ends the second frame, which began
    // at 100.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    // The assembled bytes belong to data and not to the encoder, so the encoder can go first; data
    // is cleared once the file has been written.
    ASSERT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
    WebPAnimEncoderDelete(encoder);
    TempFolder folder;
    const std::string path = folder.path("animated.webp");
    iotest::writeBytes(path, std::vector<uint8_t>(data.bytes, data.bytes + data.size));
    WebPDataClear(&data);

    BothLayouts both = decodeBoth(path);
    ASSERT_EQ(both.file.channels(), 4);
    // The second frame is one flat opaque colour, so returning it, or a blend with it, would fail
    // here.
    EXPECT_EQ(iotest::maxDifference(both.file, first), 0);
}

}  // namespace
