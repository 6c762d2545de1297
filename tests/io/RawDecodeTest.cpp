// Camera raw files through LibRaw, on DNGs the tests write of a known scene of flat patches: the
// development is checked against the scene by an exact formula (white balance, the colour
// matrix, the working space's curve), the colour profile against lcms2's reading of it, and
// the detection against plain TIFFs, which stay with the TIFF codec.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <lcms2.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrLoadMemory.h"
#include "tests/io/IoFixtures.h"
#include "tests/support/DngWriter.h"

namespace {

using iotest::TempFolder;

constexpr int kPatch = 16;
constexpr int kColumns = 4, kRows = 3;

// Greys from shadow to near white, then colours inside every gamut involved.
const std::vector<cv::Vec3d> kColours = {
    {0.02, 0.02, 0.02}, {0.18, 0.18, 0.18}, {0.5, 0.5, 0.5},   {0.9, 0.9, 0.9},
    {0.6, 0.2, 0.1},    {0.1, 0.5, 0.2},    {0.15, 0.2, 0.7},  {0.7, 0.6, 0.1},
    {0.3, 0.1, 0.4},    {0.05, 0.4, 0.45},  {0.8, 0.45, 0.3}, {0.25, 0.25, 0.6},
};

test::DngScene patchDng() {
    test::DngScene scene;
    scene.camera = test::patchScene(kColumns, kRows, kPatch, kColours);
    return scene;
}

// The mean B, G, R of the middle of a patch, away from the demosaic's edges.
cv::Vec3d patchMean(const cv::Mat& bgra, cv::Point centre) {
    const cv::Scalar mean = cv::mean(bgra(cv::Rect(centre.x - 3, centre.y - 3, 6, 6)));
    return {mean[0], mean[1], mean[2]};
}

cv::Vec3d times(const std::array<double, 9>& m, const cv::Vec3d& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

const std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The D65 white as XYZ, Y = 1.
const cv::Vec3d kD65 = {0.95047, 1.0, 1.08883};

struct MatrixCase {
    const char* name;
    std::array<double, 9> colorMatrix;
    // The working space's linear RGB of white-balanced camera values.
    cv::Vec3d (*developed)(const cv::Vec3d& camera);
};

const MatrixCase kMatrixCases[] = {
    // Camera values are the working space's own: the development is white balance and curve.
    {"camera in the working space", test::kXyzToWideRgb, [](const cv::Vec3d& camera) { return camera; }},
    // Camera values are XYZ, relative to the white: converted by the working space's matrix.
    {"camera in XYZ", kIdentity,
     [](const cv::Vec3d& camera) { return times(test::kXyzToWideRgb, camera.mul(kD65)); }},
};

TEST(RawDecode, DevelopsTheSceneWithTheCameraWhiteBalanceAndColourMatrix) {
    TempFolder folder;
    for (const MatrixCase& c : kMatrixCases) {
        SCOPED_TRACE(c.name);
        test::DngScene scene = patchDng();
        scene.colorMatrix = c.colorMatrix;
        const std::string path = folder.path("scene.dng");
        iotest::writeBytes(path, test::dngBytes(scene));
        ZrMetadata metadata;
        cv::Mat bgra;
        std::string reason;
        ASSERT_TRUE(loadOrientedImage(path, metadata, bgra, kZrLoadMaxSide, &reason)) << reason;
        ASSERT_EQ(bgra.size(), scene.camera.size());
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const cv::Vec3d& colour = kColours[size_t(row * kColumns + column)];
                const cv::Vec3d linear = c.developed(colour);
                const cv::Vec3d got = patchMean(bgra, {column * kPatch + kPatch / 2, row * kPatch + kPatch / 2});
                // Three levels: LibRaw's six-digit matrices and its curve's table of 16-bit steps.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[2 - k], test::workingSpaceLevel(linear[k]), 3.0)
                        << "patch " << column << "," << row << " channel " << k;
            }
    }
}

// The first directory's entry of a tag, to make a file lie about itself.
uint8_t* entryOf(std::vector<uint8_t>& tiff, uint16_t tag) {
    auto read16 = [&](size_t at) { return uint32_t(tiff[at]) | uint32_t(tiff[at + 1]) << 8; };
    const size_t first = read16(4) | read16(6) << 16;
    const uint32_t count = read16(first);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = first + 2 + size_t(i) * 12;
        if (read16(entry) == tag) return &tiff[entry];
    }
    return nullptr;
}

void setValue(std::vector<uint8_t>& tiff, uint16_t tag, uint32_t value) {
    uint8_t* entry = entryOf(tiff, tag);
    ASSERT_NE(entry, nullptr) << "tag " << tag;
    const bool isShort = entry[2] == TIFF_SHORT;
    for (int i = 0; i < (isShort ? 2 : 4); ++i) entry[8 + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> plainTiff(bool namesACamera) {
    TempFolder folder;
    const std::string path = folder.path("plain.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return {};
    constexpr int kSide = 40;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (namesACamera) {
        TIFFSetField(tiff, TIFFTAG_MAKE, "Tessel");
        TIFFSetField(tiff, TIFFTAG_MODEL, "Test Camera");
    }
    std::vector<uint16_t> row(kSide * 3, 20000);
    for (int y = 0; y < kSide; ++y) TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    TIFFClose(tiff);
    return iotest::readBytes(path);
}

struct FormatCase {
    const char* name;
    std::vector<uint8_t> (*bytes)();
    const char* format;
    cv::Size loaded;
    // The first kZrFormatHeadBytes tell it too: its first directory, with the raw tags, is there.
    bool toldByHead;
};

const FormatCase kFormatCases[] = {
    // libtiff writes a directory after its image: this one comes last.
    {"a DNG whose first directory is the raw image", [] { return test::dngBytes(patchDng()); }, "raw", {64, 48}, false},
    {"a DNG whose first directory is a preview",
     [] {
         test::DngScene scene = patchDng();
         scene.preview = true;
         return test::dngBytes(scene);
     },
     "raw", {64, 48}, true},
    {"a camera's raw whose first directory is only a preview",
     [] {
         test::DngScene scene = patchDng();
         scene.preview = true;
         scene.rawTagsBelowOnly = true;
         return test::dngBytes(scene);
     },
     "raw", {64, 48}, true},
    {"a plain TIFF", [] { return plainTiff(false); }, "tiff", {40, 40}, true},
    {"a camera's plain TIFF", [] { return plainTiff(true); }, "tiff", {40, 40}, true},
};

TEST(RawDetect, ARawFileReachesTheRawCodecAndAPlainTiffStaysWithTheTiffCodec) {
    TempFolder folder;
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.bytes();
        ASSERT_FALSE(bytes.empty());
        const ZrFileFormat* format = zrFormatOf(bytes.data(), bytes.size());
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->name, c.format);
        const ZrFileFormat* byHead = zrFormatOf(bytes.data(), std::min(bytes.size(), kZrFormatHeadBytes));
        if (c.toldByHead) EXPECT_EQ(byHead ? byHead->name : "", c.format);
        const std::string path = folder.path("photo");
        iotest::writeBytes(path, bytes);
        ZrMetadata metadata;
        cv::Mat bgra;
        std::string reason;
        ASSERT_TRUE(loadOrientedImage(path, metadata, bgra, kZrLoadMaxSide, &reason)) << reason;
        EXPECT_EQ(bgra.size(), c.loaded) << "the whole image, not a preview";
        ZrImageInfo info;
        ASSERT_TRUE(readImageInfo(path, info, metadata, &reason)) << reason;
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(cv::Size(info.loadedWidth, info.loadedHeight), c.loaded);
    }
}

// The raw formats with a signature of their own are told by it, CR3 before the HEIF family whose
// ISO media box it shares; the bytes after the signature do not matter to the detection.
TEST(RawDetect, TheRawSignaturesAreToldBeforeHeifAndTiff) {
    const std::string signatures[] = {
        std::string("IIRO\x08\0\0\0", 8),            // ORF
        std::string("MMOR\0\0\0\x08", 8),            // ORF, big-endian
        std::string("IIU\0\x08\0\0\0", 8),           // RW2
        "FUJIFILMCCD-RAW 0201",                         // RAF
        std::string("\0\0\0\x18" "ftypcrx \0\0\0\x01", 16),  // CR3
        std::string("\0MRM\0\0\0\x08", 8),           // MRW
        "FOVb",                                         // X3F
        std::string("II\x1a\0\0\0HEAPCCDR", 14),      // CRW
        std::string("II*\0\x10\0\0\0CR\x02\0", 12),  // CR2
    };
    for (std::string head : signatures) {
        head.resize(64, '\0');
        const ZrFileFormat* format = zrFormatOf(head.data(), head.size());
        ASSERT_NE(format, nullptr) << head.substr(0, 12);
        EXPECT_EQ(format->name, "raw") << head.substr(0, 12);
    }
}

// Found by the raw fuzz target: the detection read the first directory's offset past a
// five-byte file (the sanitizer build sees it).
TEST(RawDetect, ATiffSignatureWithoutItsDirectoryOffsetIsReadNoFurther) {
    for (size_t size = 4; size < 8; ++size) {
        std::vector<uint8_t> head = {'I', 'I', '*', 0};
        head.resize(size, 0);
        const ZrFileFormat* format = zrFormatOf(head.data(), head.size());
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->name, "tiff") << size << " bytes";
    }
}

TEST(RawDecode, TurnsThePhotoUprightAsTheFileSays) {
    TempFolder folder;
    // Where the first patch (the darkest grey) lands, upright, in a 64 x 48 scene.
    struct Case {
        uint16_t orientation;
        cv::Size size;
        cv::Point firstPatch;
    } cases[] = {
        {1, {64, 48}, {8, 8}}, {3, {64, 48}, {56, 40}}, {6, {48, 64}, {40, 8}}, {8, {48, 64}, {8, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        test::DngScene scene = patchDng();
        scene.orientation = c.orientation;
        const std::string path = folder.path("turned.dng");
        iotest::writeBytes(path, test::dngBytes(scene));
        ZrMetadata metadata;
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
        ASSERT_EQ(bgra.size(), c.size);
        EXPECT_NEAR(patchMean(bgra, c.firstPatch)[1], test::workingSpaceLevel(kColours[0][1]), 3.0);
        ZrImageInfo info;
        ASSERT_TRUE(readImageInfo(path, info, metadata));
        EXPECT_EQ(cv::Size(info.loadedWidth, info.loadedHeight), c.size);
        EXPECT_EQ(info.orientation, 1) << "turned once, by the decoder";
    }
}

// lcms2 reads the profile the pixels carry: the working space's red, green, blue and white,
// through its curve, are the 1998 primaries' XYZ (adapted to the profile connection's D50).
TEST(RawDecode, ThePixelsCarryTheWorkingSpaceProfile) {
    TempFolder folder;
    const std::string path = folder.path("scene.dng");
    iotest::writeBytes(path, test::dngBytes(patchDng()));
    ZrMetadata metadata;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
    const std::vector<uint8_t>& icc = metadata.blocks().icc;
    ASSERT_FALSE(icc.empty());
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    ASSERT_NE(profile, nullptr);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(transform, nullptr);
    // Bradford from D65 to D50 of the 1998 primaries' columns, as ICC profiles store them.
    const double expected[4][3] = {
        {0.6097, 0.3111, 0.0195}, {0.2053, 0.6257, 0.0609}, {0.1492, 0.0632, 0.7446}, {0.9642, 1.0, 0.8249}};
    const double half = std::pow(0.5, 563.0 / 256.0);
    const double inputs[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        double out[3];
        cmsDoTransform(transform, inputs[i], out, 1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], expected[i][k], 0.002) << "colour " << i << " XYZ " << k;
    }
    const double grey[3] = {0.5, 0.5, 0.5};
    double out[3];
    cmsDoTransform(transform, grey, out, 1);
    EXPECT_NEAR(out[1], half, 0.002) << "the curve is a pure 2.2 gamma";
    cmsDeleteTransform(transform);
    cmsCloseProfile(xyz);
    cmsCloseProfile(profile);
}

// What a save writes of a raw file's metadata: its camera and its colours' profile, not the tags
// that describe its sensor data.
TEST(RawDecode, ASavedEditKeepsTheCameraButNotTheRawTags) {
    TempFolder folder;
    const std::string path = folder.path("scene.dng");
    iotest::writeBytes(path, test::dngBytes(patchDng()));
    ZrMetadata metadata;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(path, metadata, bgra));
    const std::string saved = folder.path("scene-edit.jpeg");
    ASSERT_TRUE(encodeImageFile(bgra, metadata, saved));
    EXPECT_EQ(iotest::exifTag(saved, "Exif.Image.Make"), "Tessel");
    EXPECT_EQ(iotest::exifTag(saved, "Exif.Image.Model"), "Test Camera");
    EXPECT_EQ(iotest::exifIcc(saved), metadata.blocks().icc);
    for (const char* key : {"Exif.Image.DNGVersion", "Exif.Image.ColorMatrix1", "Exif.Image.AsShotNeutral",
                            "Exif.Image.CalibrationIlluminant1", "Exif.Image.UniqueCameraModel"})
        EXPECT_EQ(iotest::exifTag(saved, key), "") << key;
}

// The grid's thumbnails: the camera's preview where it shows the photo at the size asked for,
// else the photo developed (at half size where that covers the size), each against the photo's
// own full load reduced by area averaging. The preview's red and blue are swapped, so that a
// thumbnail tells which it came from.
TEST(RawThumbnail, ThePreviewStandsInWhereItIsLargeEnoughElseThePhotoIsDeveloped) {
    TempFolder folder;
    struct Case {
        const char* name;
        int previewDivisor;
        uint16_t orientation;
        int maxSide;
        bool fromPreview;
    } cases[] = {
        {"a preview of half the size, asked for a third", 2, 1, 96, true},
        {"the same, turned", 2, 6, 96, true},
        {"the same, turned the other way", 2, 8, 96, true},
        {"a preview smaller than asked: developed at half size", 4, 1, 100, false},
        {"neither the preview nor half size covers it: developed whole", 2, 1, 160, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DngScene scene;
        scene.camera = test::patchScene(8, 6, 32, kColours);
        scene.preview = true;
        scene.previewDivisor = c.previewDivisor;
        scene.previewSwapsRedAndBlue = true;
        scene.orientation = c.orientation;
        const std::string path = folder.path("photo.dng");
        iotest::writeBytes(path, test::dngBytes(scene));
        ZrThumbnail thumbnail;
        std::string reason;
        ASSERT_TRUE(loadOrientedThumbnail(path, c.maxSide, thumbnail, &reason)) << reason;
        ZrMetadata metadata;
        cv::Mat full;
        ASSERT_TRUE(loadOrientedImage(path, metadata, full));
        EXPECT_EQ(cv::Size(thumbnail.width, thumbnail.height), full.size()) << "the photo's own size, upright";
        cv::Mat reference;
        cv::resize(full, reference, cappedLoadSize(full.cols, full.rows, c.maxSide), 0, 0, cv::INTER_AREA);
        cv::Mat swapped;
        cv::cvtColor(reference, swapped, cv::COLOR_BGRA2RGBA);
        ASSERT_EQ(thumbnail.bgra.size(), reference.size());
        auto meanDifference = [&](const cv::Mat& expected) {
            cv::Mat difference;
            cv::absdiff(thumbnail.bgra, expected, difference);
            const cv::Scalar mean = cv::mean(difference);
            return (mean[0] + mean[1] + mean[2]) / 3;
        };
        // Three levels: the demosaic's seams at the patches' edges, averaged in.
        EXPECT_LT(meanDifference(c.fromPreview ? swapped : reference), 3.0);
        EXPECT_GT(meanDifference(c.fromPreview ? reference : swapped), 20.0) << "made from the other source";
        ZrMetadata thumbnailMetadata;
        cv::Mat reduced;
        ASSERT_TRUE(loadOrientedImage(path, thumbnailMetadata, reduced, c.maxSide));
        EXPECT_EQ(thumbnailMetadata.blocks().icc.empty(), c.fromPreview)
            << "a developed photo is in the working space, the camera's preview in sRGB";
    }
}

// A batch admits a raw file by what its development holds, far more than its 8-bit result: the
// photosites, LibRaw's 16-bit working image and the developed RGB (13 bytes a pixel), then the
// loaded B, G, R, A and its rendered output (4 each).
TEST(RawDecode, ABatchCountsWhatTheDevelopmentHolds) {
    TempFolder folder;
    const std::string path = folder.path("scene.dng");
    iotest::writeBytes(path, test::dngBytes(patchDng()));
    const uint64_t pixels = uint64_t(kColumns * kPatch) * uint64_t(kRows * kPatch);
    EXPECT_GE(zrLoadMemoryBytes(path), 21 * pixels);
}

// A camera's TIFF whose first image is flagged a reduced copy, of a photo LibRaw cannot find:
// refused as a raw file, not edited at its preview's size.
TEST(RawDetect, ACamerasPreviewIsNeverTakenForThePhoto) {
    TempFolder folder;
    const std::string path = folder.path("preview.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 12);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Tessel");
    std::vector<uint8_t> row(12 * 3, 128);
    for (uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
    TIFFClose(tiff);
    ZrMetadata metadata;
    cv::Mat bgra;
    std::string reason;
    EXPECT_FALSE(loadOrientedImage(path, metadata, bgra, kZrLoadMaxSide, &reason));
    EXPECT_EQ(reason, "not a readable raw file (truncated or corrupt)");
}

struct HostileCase {
    const char* name;
    bool preview;  // the DNG's layout (DngScene::preview)
    void (*spoil)(std::vector<uint8_t>& dng);
    const char* reason;  // what the user reads, in part
};

const HostileCase kHostileCases[] = {
    {"announces 60000 x 60000 photosites", false,
     [](std::vector<uint8_t>& dng) {
         setValue(dng, TIFFTAG_IMAGEWIDTH, 60000);
         setValue(dng, TIFFTAG_IMAGELENGTH, 60000);
     },
     "too large"},
    {"its photosites run past the end of the file", false,
     [](std::vector<uint8_t>& dng) { setValue(dng, TIFFTAG_STRIPOFFSETS, uint32_t(dng.size() - 600)); },
     "not a readable raw file"},
    // The first directory at its start says raw; the raw image's directory went with the rest.
    {"cut short after its preview", true, [](std::vector<uint8_t>& dng) { dng.resize(dng.size() * 3 / 5); },
     "not a readable raw file (truncated or corrupt)"},
    // Its one directory, written last, goes with the second half: no longer any image.
    {"cut in half", false, [](std::vector<uint8_t>& dng) { dng.resize(dng.size() / 2); }, "truncated or corrupt"},
};

TEST(RawDecode, AHostileRawFileIsRefusedWithAReason) {
    TempFolder folder;
    for (const HostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.name);
        test::DngScene scene = patchDng();
        scene.preview = c.preview;
        std::vector<uint8_t> dng = test::dngBytes(scene);
        c.spoil(dng);
        const std::string path = folder.path("hostile.dng");
        iotest::writeBytes(path, dng);
        ZrMetadata metadata;
        cv::Mat bgra;
        std::string reason;
        EXPECT_FALSE(loadOrientedImage(path, metadata, bgra, kZrLoadMaxSide, &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_TRUE(bgra.empty());
    }
}

}  // namespace
