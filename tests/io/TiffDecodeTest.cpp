// TIFF through libtiff: files written by libtiff itself in the layouts cameras, scanners and
// editors use, decoded against the samples written (exact, or within the rounding a stated
// conversion needs), in the file layout and the load's B, G, R, A; and the same files cut short.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include "engine/io/ZrImageIO.h"
#include "tests/io/IoFixtures.h"

namespace {

using iotest::TempFolder;

// Writes one small TIFF per layout with libtiff from a computed sample pattern, then decodes it
// and compares each sample with the value worked out separately from the same pattern. Each case
// goes from the expected picture to the written file, the decoded file layout, the loaded B, G, R,
// A and at last a shortened copy that must be refused. The size is chosen to leave partial blocks:
// 20 columns need a full and a 4-column tile of 16, and 12 rows make strips of 5, 5 and 2.
constexpr int kWidth = 20, kHeight = 12;

// One layout to write, and how its decoded form should look. The samples describe the file and the
// channels the decoder's result; they differ for the white-is-zero case, where one stored sample
// comes back as four channels.
struct TiffCase {
    const char* name;
    uint16_t samples, bits, photometric, planar, compression;
    uint16_t extra;   // EXTRASAMPLE_* of the last sample, or 0 for none
    bool tiled;
    int channels;     // of the file layout
    int tolerance;    // per sample
};

// The stored sample of pixel (x, y), channel c, at 16 bits.
uint16_t sample16(int x, int y, int c) { return static_cast<uint16_t>((x * 3001 + y * 4999 + c * 12007) % 65536); }

// The expected 8-bit file-layout samples of a case, non-premultiplied.
// Colours times alpha, rounded: what a file with associated alpha stores.
cv::Mat premultiplied(const cv::Mat& rgba) {
    // A plain copy of a cv::Mat shares its pixels, so without the clone the caller's picture would
    // be changed.
    cv::Mat out = rgba.clone();
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            cv::Vec4b& px = out.at<cv::Vec4b>(y, x);
            // The alpha itself stays as it is. A colour of 200 under an alpha of 128 gives 200 *
            // 128 / 255 = 100.4, stored as 100.
            for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(std::lround(px[k] * px[3] / 255.0));
        }
    return out;
}

// Works out the decoded picture from the sample pattern alone, without reading the file, so it can
// serve as the independent side of the comparison. Colours are not multiplied by alpha here, even
// for the associated case.
cv::Mat expectedFile(const TiffCase& c) {
    cv::Mat out(kHeight, kWidth, CV_8UC(c.channels));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t values[4];
            for (int k = 0; k < c.samples; ++k) {
                uint16_t v = sample16(x, y, k);
                // The two depths reach 8 bits differently. Sample 3001 at (1, 0), channel 0, is
                // rounded from 16 bits to 3001 / 257 = 12, while an 8-bit file holds its top byte,
                // 11.
                values[k] = c.bits == 16 ? static_cast<uint8_t>(std::lround(v / 257.0)) : static_cast<uint8_t>(v >> 8);
            }
            uint8_t* px = out.ptr<uint8_t>(y) + x * c.channels;
            if (c.photometric == PHOTOMETRIC_MINISWHITE) {
                // Zero means white here, so a stored 11 becomes a grey of 244 in all three
                // colours, and the missing alpha is filled in as opaque.
                px[0] = px[1] = px[2] = static_cast<uint8_t>(255 - values[0]), px[3] = 255;
            } else if (c.samples == 2) {
                px[0] = values[1], px[1] = values[0];  // alpha first
            } else {
                for (int k = 0; k < c.channels; ++k) px[k] = k < c.samples ? values[k] : 255;
            }
        }
    return out;
}

// Writes the case's samples as a TIFF, by tiles or by rows. The expected picture is needed just
// for associated alpha, where the stored colours derive from it. The function returns void because
// gtest's fatal assertions need that.
void writeTiff(const std::string& path, const TiffCase& c, const cv::Mat& expected) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, c.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.compression);
    // This tag takes a count and a pointer to that many values. Without it libtiff is not told
    // what the sample beyond the colours means.
    if (c.extra) TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &c.extra);
    if (c.tiled) {
        // TIFF requires tile sides that are multiples of 16.
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 5);
    }
    // Stored samples: the 16-bit values, or their top byte; associated alpha premultiplies the
    // colours, which the expected (unpremultiplied) values then match within rounding.
    auto stored = [&](int x, int y, int k) -> uint16_t {
        uint16_t v = sample16(x, y, k);
        // The last sample is the alpha and is left out of the multiplication; it is stored as it
        // comes from the pattern.
        if (c.extra == EXTRASAMPLE_ASSOCALPHA && k + 1 < c.samples) {
            const uint8_t* px = expected.ptr<uint8_t>(y) + x * c.channels;
            const double a = px[c.channels - 1] / 255.0;
            const double colour = px[k] * a;
            // Both depths return a 16-bit value, because the loops below take the top byte for
            // 8-bit files. A colour of 100 is therefore shifted to 25600, and comes out as 100
            // again.
            return c.bits == 16 ? static_cast<uint16_t>(std::lround(colour * 257)) : static_cast<uint16_t>(std::lround(colour)) << 8;
        }
        return v;
    };
    // Separate planes turn the loops around: an RGB file is written as three planes of one sample
    // per pixel instead of one plane of three.
    const int planes = c.planar == PLANARCONFIG_SEPARATE ? c.samples : 1;
    const int perPixel = c.planar == PLANARCONFIG_SEPARATE ? 1 : c.samples;
    const int bytes = c.bits / 8;
    if (c.tiled) {
        std::vector<uint8_t> tile(size_t(16) * 16 * perPixel * bytes, 0);
        for (int plane = 0; plane < planes; ++plane)
            for (int ty = 0; ty < kHeight; ty += 16)
                for (int tx = 0; tx < kWidth; tx += 16) {
                    // Tiles are written at full size even where they pass the picture's edge.
                    // Clearing first keeps samples of the previous tile out of the unused part.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min(ty + 16, kHeight); ++y)
                        for (int x = tx; x < std::min(tx + 16, kWidth); ++x)
                            for (int k = 0; k < perPixel; ++k) {
                                // With several planes k stays 0, so the plane number picks the
                                // sample.
                                const uint16_t v = stored(x, y, planes > 1 ? plane : k);
                                // Rows in the buffer are 16 pixels long whatever the picture's
                                // width. For 8-bit RGB, sample 1 of pixel (17, 2) in the tile at
                                // column 16 lies at ((2 * 16 + 1) * 3 + 1) * 1 = 100.
                                const size_t at = ((size_t(y - ty) * 16 + (x - tx)) * perPixel + k) * bytes;
                                // The two bytes go in as the machine orders them, which is how
                                // libtiff expects samples in memory.
                                if (bytes == 2) std::memcpy(&tile[at], &v, 2);
                                else tile[at] = static_cast<uint8_t>(v >> 8);
                            }
                    ASSERT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, static_cast<uint16_t>(plane)), 0);
                }
    } else {
        std::vector<uint8_t> row(size_t(kWidth) * perPixel * bytes);
        // The plane is the outer loop so that the rows of one plane follow each other from top to
        // bottom; compressed strips cannot be written in random order.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x)
                    for (int k = 0; k < perPixel; ++k) {
                        const uint16_t v = stored(x, y, planes > 1 ? plane : k);
                        const size_t at = (size_t(x) * perPixel + k) * bytes;
                        if (bytes == 2) std::memcpy(&row[at], &v, 2);
                        else row[at] = static_cast<uint8_t>(v >> 8);
                    }
                ASSERT_GE(TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(plane)), 0);
            }
    }
    // Closing writes out the pending data and the directory, so the file is readable only after
    // this.
    TIFFClose(tiff);
}

TEST(DecodeTiff, LibtiffLayoutsGiveTheWrittenSamples) {
    // The last two fields are the channels expected after decoding and the largest allowed
    // difference. Just the associated alpha case needs a tolerance, as its colours are rounded
    // once when stored and again when restored.
    const TiffCase cases[] = {
        {"grey 8-bit", 1, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, false, 1, 0},
        {"grey and alpha", 2, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA, false, 2, 0},
        {"RGB 16-bit, LZW", 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 0, false, 3, 0},
        {"RGBA 16-bit, deflate", 4, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA, false, 4, 0},
        // Compared premultiplied: undoing it cannot restore what a small alpha rounded away.
        {"RGBA with associated alpha", 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, EXTRASAMPLE_ASSOCALPHA, false, 4, 1},
        {"RGB in tiles", 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, true, 3, 0},
        {"RGBA 16-bit in tiles, LZW", 4, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_LZW, EXTRASAMPLE_UNASSALPHA, true, 4, 0},
        {"RGB 16-bit in separate planes", 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_NONE, 0, false, 3, 0},
        {"RGBA in separate planes", 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_LZW, EXTRASAMPLE_UNASSALPHA, false, 4, 0},
        // Through libtiff's RGBA interface: the grey levels of a white-is-zero file inverted.
        {"grey, white is zero", 1, 8, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 0, false, 4, 0},
    };
    TempFolder folder;
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat expected = expectedFile(c);
        // The cases share one path, so each write also replaces the shortened file the previous
        // case left.
        const std::string path = folder.path("case.tif");
        writeTiff(path, c, expected);
        cv::Mat file;
        ZrMetadata metadata;
        ASSERT_TRUE(decodeImageFile(path, file, metadata));
        ASSERT_EQ(file.channels(), c.channels);
        // With an alpha of 1, a colour of 200 is stored as 1 and can be restored only as 255.
        // Multiplied by alpha again, both 200 and 255 give 1, so that is where they can be
        // compared.
        if (c.extra == EXTRASAMPLE_ASSOCALPHA)
            EXPECT_LE(iotest::maxDifference(premultiplied(file), premultiplied(expected)), c.tolerance);
        else
            EXPECT_LE(iotest::maxDifference(file, expected), c.tolerance);
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
        // The loaded picture is derived a second time from the decoded file by OpenCV and must
        // match exactly, even where decoding itself has a tolerance. Grey with alpha has no ready
        // conversion: channel 1 is repeated for the three colours and channel 0 moves to the end
        // as alpha.
        cv::Mat rule;
        if (c.channels == 1) cv::cvtColor(file, rule, cv::COLOR_GRAY2BGRA);
        else if (c.channels == 2) cv::merge(std::vector<cv::Mat>{[&] { cv::Mat g; cv::extractChannel(file, g, 1); return g; }(),
                                                               [&] { cv::Mat g; cv::extractChannel(file, g, 1); return g; }(),
                                                               [&] { cv::Mat g; cv::extractChannel(file, g, 1); return g; }(),
                                                               [&] { cv::Mat a; cv::extractChannel(file, a, 0); return a; }()}, rule);
        else cv::cvtColor(file, rule, c.channels == 3 ? cv::COLOR_RGB2BGRA : cv::COLOR_RGBA2BGRA);
        EXPECT_EQ(iotest::maxDifference(bgra, rule), 0);

        // Cut short, the same file is no image, whichever way libtiff reads it.
        std::vector<uint8_t> bytes = iotest::readBytes(path);
        // The first two thirds stay, so the file still begins as a TIFF and the refusal has to
        // come from what is missing later.
        bytes.resize(bytes.size() * 2 / 3);
        iotest::writeBytes(path, bytes);
        EXPECT_FALSE(decodeImageFile(path, file, metadata));
    }
}

// Scans of one, two or four bits a pixel: widened to 8-bit grey levels (level x 255 / (2^bits - 1),
// white where the file says zero is white), one byte a pixel. A load that reduces the image
// converts it to B, G, R, A only after the reduction, with the same pixels as converting first.
TEST(DecodeTiff, PackedGreyWidensToEightBitLevels) {
    struct Case {
        const char* name;
        uint16_t bits, photometric, compression;
    };
    const Case cases[] = {
        {"1-bit, black is zero", 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE},
        {"1-bit, white is zero, CCITT group 4", 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4},
        {"2-bit, deflate", 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE},
        {"4-bit, white is zero", 4, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int maxLevel = (1 << c.bits) - 1;
        auto level = [&](int x, int y) { return (x * 7 + y * 3 + (x * y) % 5) % (maxLevel + 1); };
        const std::string path = folder.path("packed.tif");
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.compression);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 5);
        cv::Mat expected(kHeight, kWidth, CV_8UC1);
        for (int y = 0; y < kHeight; ++y) {
            std::vector<uint8_t> row((kWidth * c.bits + 7) / 8, 0);
            for (int x = 0; x < kWidth; ++x) {
                const int v = level(x, y);
                row[size_t(x * c.bits / 8)] |= static_cast<uint8_t>(v << (8 - c.bits - (x * c.bits) % 8));
                const int grey = v * 255 / maxLevel;
                expected.at<uint8_t>(y, x) = static_cast<uint8_t>(c.photometric == PHOTOMETRIC_MINISWHITE ? 255 - grey : grey);
            }
            ASSERT_GE(TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0), 0);
        }
        TIFFClose(tiff);

        cv::Mat file;
        ZrMetadata metadata;
        ASSERT_TRUE(decodeImageFile(path, file, metadata));
        ASSERT_EQ(file.type(), CV_8UC1);
        EXPECT_EQ(iotest::maxDifference(file, expected), 0);
        for (int maxSide : {kZrLoadMaxSide, 8}) {
            SCOPED_TRACE(maxSide);
            cv::Mat bgra;
            ASSERT_TRUE(loadOrientedImage(path, metadata, bgra, maxSide));
            cv::Mat reduced = expected;
            const cv::Size size = cappedLoadSize(kWidth, kHeight, maxSide);
            if (size != expected.size()) cv::resize(expected, reduced, size, 0, 0, cv::INTER_LINEAR);
            cv::Mat rule;
            cv::cvtColor(reduced, rule, cv::COLOR_GRAY2BGRA);
            ASSERT_EQ(bgra.size(), rule.size());
            EXPECT_EQ(iotest::maxDifference(bgra, rule), 0);
        }
        std::vector<uint8_t> bytes = iotest::readBytes(path);
        bytes.resize(bytes.size() * 2 / 3);
        iotest::writeBytes(path, bytes);
        EXPECT_FALSE(decodeImageFile(path, file, metadata));
    }
}

}  // namespace
