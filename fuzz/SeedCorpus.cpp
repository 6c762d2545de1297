// Writes the seed corpus of the fuzz targets into a folder:
//
//     fuzz_seeds OUT      -> OUT/decode/*, OUT/raw/*, OUT/recipe/*, OUT/filter_flag/*, OUT/xmp/*,
//                            OUT/exif_fields/*
//
// Image seeds are small valid files of every format the loader reads (JPEG baseline, progressive
// and grey; PNG 8 and 16 bit, grey, RGBA; HEIC; TIFF RGB, RGBA, grey, 16 bit; WebP lossy and
// lossless with alpha, animated; BMP of every layout the reader knows; GIF plain, and interlaced with
// transparency), each with photo-like content, the formats that carry EXIF once more with it
// (orientation, dates, GPS), and the hostile files of the limit tests. Small seeds keep the
// fuzzer fast; it grows them itself.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <gif_lib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <webp/encode.h>
#include <webp/mux.h>

#include "base/ZrLog.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "engine/io/ZrProperties.h"
#include "engine/io/ZrPropertyBlocks.h"
#include "engine/io/ZrXmpLimits.h"
#include "tests/limits/HostileFiles.h"
#include "tests/support/DngWriter.h"
#include "tests/support/ExifPreviewJpeg.h"

namespace fs = std::filesystem;

namespace {

// An empty vector, which the GIF and WebP builders below return on failure, leaves a file of zero
// length.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Adds no newline: the fuzzer gets the whole file as its input, so the seed is exactly this text.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// OpenCV picks the encoder from the extension of the path. The result tells the caller whether
// there is a file to add EXIF to.
bool writeImage(const fs::path& path, const cv::Mat& image, const std::vector<int>& params = {}) {
    bool ok = cv::imwrite(path.string(), image, params);
    if (!ok) std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    return ok;
}

// EXIF as a camera writes it: orientation, camera, dates, exposure and a GPS position.
void addExif(const fs::path& path, int orientation) {
    // Exiv2 reports failures by throwing. Catching here keeps the image as a seed without EXIF and
    // lets the remaining seeds be written.
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        image->readMetadata();
        Exiv2::ExifData exif;
        // The type of the assigned value becomes the type of the tag, and EXIF stores the
        // orientation as an unsigned 16-bit number, hence the cast.
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
        exif["Exif.Image.Make"] = "Seedcam";
        exif["Exif.Image.Model"] = "S1";
        exif["Exif.Photo.DateTimeOriginal"] = "2023:06:01 12:30:45";
        exif["Exif.Photo.DateTimeDigitized"] = "2023:06:01 12:30:45";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        // 28/10 is f/2.8; EXIF keeps such values as fractions, not as floating point.
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        // Degrees, minutes and seconds as three fractions: 48/1 51/1 2400/100 reads as 48 degrees,
        // 51 minutes, 24 seconds. Exiv2 parses the string into the rational type of the tag.
        exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2400/100";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        exif["Exif.GPSInfo.GPSLongitude"] = "2/1 21/1 700/100";
        image->setExifData(exif);
        image->writeMetadata();
    } catch (const Exiv2::Error& error) {
        std::fprintf(stderr, "fuzz_seeds: no EXIF in %s: %s\n", path.c_str(), error.what());
    }
}

// Output callback of giflib: UserData is the vector given to EGifOpen. Returning the full length
// reports success; giflib takes any other count as a failed write.
int appendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// giflib's encoder for the decoder's other paths: a transparent index, a local colour table and
// an interlaced frame that hangs over the right and bottom edges of its screen.
std::vector<uint8_t> overhangingGif() {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGifBytes, &error);
    if (!gif) return {};
    // Selects GIF89a, the version that has graphics control extensions. The version is written
    // along with the screen descriptor, so it must be chosen before that.
    EGifSetGifVersion(gif, true);
    GifColorType colours[16];
    // The casts wrap on purpose of range: at i = 7 the blue value 280 is stored as 24, and at i =
    // 15 the entry is 240, 15, 88.
    for (int i = 0; i < 16; ++i)
        colours[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 40)};
    ColorMapObject* global = GifMakeMapObject(16, colours);
    // GifMakeMapObject copies the colours, so the swap leaves the global table as it was. Entries
    // 0 and 15 now differ between the two tables, which makes a decoder that picks the wrong one
    // give other pixels.
    std::swap(colours[0], colours[15]);
    ColorMapObject* local = GifMakeMapObject(16, colours);
    GraphicsControlBlock control{};
    control.TransparentColor = 3;
    GifByteType block[4];
    const int length = int(EGifGCBToExtension(&control, block));
    // The order is fixed by the format: screen, then the control block, then the image it applies
    // to. The frame starts at 4, 2 and measures 16 x 12, so it ends at 20, 14 on a 16 x 12 screen:
    // 4 columns and 2 rows lie outside. The first failure stops the chain.
    bool ok = EGifPutScreenDesc(gif, 16, 12, 8, 0, global) == GIF_OK &&
              EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, length, block) == GIF_OK &&
              EGifPutImageDesc(gif, 4, 2, 16, 12, true, local) == GIF_OK;
    GifPixelType line[16];
    for (int y = 0; ok && y < 12; ++y) {
        // Diagonal stripes that use every index, the transparent 3 included. Lines go out in
        // stream order, and in an interlaced frame of 12 rows that order is 0, 8, 4, 2, 6, 10,
        // then the odd rows; the line made for y = 1 is therefore shown in row 8.
        for (int x = 0; x < 16; ++x) line[x] = GifPixelType((x + y) % 16);
        ok = EGifPutLine(gif, line, 16) == GIF_OK;
    }
    // giflib made its own copies of both tables when the descriptors were written, so these are
    // still ours to free.
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    // The close stands first in the expression so that it runs after an earlier failure too; it
    // writes the trailer and frees the encoder.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    if (!ok) std::fprintf(stderr, "fuzz_seeds: giflib cannot write overhang.gif\n");
    return ok ? out : std::vector<uint8_t>();
}

// Two lossless frames, the second smaller and offset on the canvas.
std::vector<uint8_t> animatedWebp() {
    // Fails when the libwebp headers and the linked library have incompatible versions.
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) return {};
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(16, 12, &options);
    if (!encoder) return {};
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    // Both frames are handed over as full 16 x 12 canvases of one colour, the first opaque and the
    // second with alpha 128. The values are in RGBA order, unlike OpenCV's usual BGRA, because the
    // import below reads them so.
    for (const cv::Scalar& colour : {cv::Scalar(20, 90, 200, 255), cv::Scalar(200, 10, 10, 128)}) {
        cv::Mat rgba(12, 16, CV_8UC4, colour);
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Must be set before the import, which fills either the ARGB or the YUV planes depending
        // on it; lossless coding works from ARGB.
        picture.use_argb = 1;
        picture.width = 16;
        picture.height = 12;
        WebPPictureImportRGBA(&picture, rgba.data, static_cast<int>(rgba.step[0]));
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null frame ends the animation. Its timestamp of 200 closes the second frame, which started
    // at 100, so both last 100 ms.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    std::vector<uint8_t> bytes;
    // The assembled bytes belong to libwebp and are freed by WebPDataClear, so they are copied out
    // first.
    if (WebPAnimEncoderAssemble(encoder, &data)) bytes.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    if (bytes.empty()) std::fprintf(stderr, "fuzz_seeds: libwebp cannot write animated.webp\n");
    return bytes;
}

void imageSeeds(const fs::path& dir) {
    const cv::Mat rgb = limits::testPhoto(24, 16);
    cv::Mat grey, bgra, wide;
    cv::cvtColor(rgb, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(rgb, bgra, cv::COLOR_BGR2BGRA);
    for (int y = 0; y < bgra.rows; ++y)
        for (int x = 0; x < bgra.cols; ++x) bgra.at<cv::Vec4b>(y, x)[3] = uint8_t(255 - 10 * x);
    rgb.convertTo(wide, CV_16UC3, 257.0);

    writeImage(dir / "baseline.jpg", rgb, {cv::IMWRITE_JPEG_QUALITY, 80});
    writeImage(dir / "progressive.jpg", rgb, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    writeImage(dir / "grey.jpg", grey);
    writeImage(dir / "rgb.png", rgb);
    writeImage(dir / "rgba.png", bgra);
    writeImage(dir / "grey.png", grey);
    writeImage(dir / "deep.png", wide);
    writeImage(dir / "rgb.tiff", rgb);
    writeImage(dir / "deep.tiff", wide);
    writeImage(dir / "rgb.webp", rgb, {cv::IMWRITE_WEBP_QUALITY, 60});
    writeImage(dir / "rgba-lossless.webp", bgra, {cv::IMWRITE_WEBP_QUALITY, 101});
    writeBytes(dir / "animated.webp", animatedWebp());
    writeImage(dir / "rgba.tiff", bgra);
    writeImage(dir / "grey.tiff", grey);
    writeImage(dir / "rgb.bmp", limits::testPhoto(8, 6));
    writeBytes(dir / "rgb.gif", limits::encodeGif(limits::testPhoto(12, 8)));
    writeBytes(dir / "overhang.gif", overhangingGif());

    for (int orientation : {1, 3, 6, 8}) {
        fs::path path = dir / ("exif-" + std::to_string(orientation) + ".jpg");
        if (writeImage(path, rgb)) addExif(path, orientation);
    }
    for (const char* name : {"exif.png", "exif.tiff", "exif.webp"}) {
        fs::path path = dir / name;
        if (writeImage(path, rgb)) addExif(path, 6);
    }

    // What the limit tests know to be hostile: lying EXIF in both carriers, lying sizes.
    const limits::Bytes jpeg = limits::encodeWithOpenCv(limits::testPhoto(16, 8), ".jpg");
    const limits::Bytes png = limits::encodeWithOpenCv(limits::testPhoto(16, 8), ".png");
    int n = 0;
    for (const limits::LyingExif& exif : limits::lyingExifBlocks()) {
        writeBytes(dir / ("lying-exif-" + std::to_string(n) + ".jpg"), limits::withJpegExif(jpeg, exif.tiff));
        writeBytes(dir / ("lying-exif-" + std::to_string(n++) + ".png"), limits::withPngExif(png, exif.tiff));
    }
    // JPEGs libjpeg half decodes, or refuses for their precision; a one-bit scan.
    std::vector<uchar> progressive;
    cv::imencode(".jpg", limits::testPhoto(16, 8), progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const limits::Bytes progressiveJpeg(progressive.begin(), progressive.end());
    writeBytes(dir / "unknown-component.jpg",
               limits::jpegWithStrayBytes(limits::jpegWithUnknownComponentInSecondScan(progressiveJpeg)));
    writeBytes(dir / "twelve-bit.jpg", limits::jpegAsTwelveBit(jpeg));
    limits::writeBilevelTiff((dir / "bilevel.tiff").string(), 40, 30);
    writeBytes(dir / "huge.png", limits::pngAnnouncing(100000, 100000));
    writeBytes(dir / "huge.tiff", limits::tiffAnnouncing(100000, 100000));
    writeBytes(dir / "huge.bmp", limits::bmpAnnouncing(100000, 100000));
    writeBytes(dir / "size-twice.tiff", limits::tiffWithSizeTagsTwice(32000, 16));
    writeBytes(dir / "size-twice-small.tiff", limits::tiffWithSizeTagsTwice(24, 16));
    writeBytes(dir / "deep-rgba-be.tiff", limits::tiffBigEndianRgba16(16384, 16384));
    writeBytes(dir / "deep-rgba-be-small.tiff", limits::tiffBigEndianRgba16(4, 4));
    n = 0;
    for (const limits::BmpKind& kind : limits::bmpKinds()) writeBytes(dir / ("kind-" + std::to_string(n++) + ".bmp"), kind.bytes);
    limits::Bytes hugeGif = limits::encodeGif(limits::testPhoto(4, 4));
    std::fill_n(hugeGif.begin() + 6, 4, 0xFF);  // a logical screen of 65535 x 65535
    writeBytes(dir / "huge.gif", hugeGif);

    // HEIC through the engine's own encoder, bare and with properties.
    ZrMetadata none;
    encodeImageFile(bgra, none, (dir / "plain.heic").string());
    ZrProperties exif;
    exif.set("DateTimeOriginal", std::string("2023:06:01 12:30:45"));
    ZrProperties properties;
    properties.set("Orientation", int64_t(6));
    properties.set("{Exif}", std::make_shared<ZrProperties>(exif));
    ZrMetadata withExif;
    withExif.setProperties(&properties);
    encodeImageFile(bgra, withExif, (dir / "exif.heic").string());
}

// XMP packets: plain, with an edit record as a save writes it, at the property bound; and the
// carriers the scan for oversized packets walks.
void xmpSeeds(const fs::path& dir) {
    const std::string plain = limits::xmpPacketOf(12);
    writeText(dir / "plain.xmp", plain);
    const ZrEditRecord record{"{\"filters\":[{\"name\":\"adjust\",\"args\":{\"contrast\":0.7}}]}",
                              {"2023/trip/photo.jpg", std::string(64, 'e')}};
    writeText(dir / "record.xmp", zr::io::xmpWithEditRecord(plain, record, SIZE_MAX));
    writeText(dir / "record-only.xmp", zr::io::xmpWithEditRecord("", record, SIZE_MAX));
    writeText(dir / "at-bound.xmp", limits::xmpPacketOf(zr::io::kMaxXmpProperties));
    const limits::Bytes jpeg = limits::encodeWithOpenCv(limits::testPhoto(8, 8), ".jpg");
    const limits::Bytes png = limits::encodeWithOpenCv(limits::testPhoto(8, 8), ".png");
    writeBytes(dir / "carrier.jpg", limits::withJpegXmp(jpeg, plain));
    writeBytes(dir / "carrier.png", limits::withPngXmp(png, plain, false));
    writeBytes(dir / "carrier-deflated.png", limits::withPngXmp(png, plain, true));
    writeBytes(dir / "carrier-exif.jpg", limits::withJpegExif(jpeg, limits::exifWithXmpPacket(plain)));
}

// JPEG starts with EXIF segments, and bare EXIF blocks, for the grid's reader.
void exifFieldSeeds(const fs::path& dir) {
    const limits::Bytes jpeg = limits::encodeWithOpenCv(limits::testPhoto(8, 8), ".jpg");
    for (uint16_t orientation : {1, 6, 8}) {
        const limits::Bytes exif = limits::exifWithOrientations({orientation});
        writeBytes(dir / ("exif-" + std::to_string(orientation) + ".jpg"), limits::withJpegExif(jpeg, exif));
        writeBytes(dir / ("exif-" + std::to_string(orientation) + ".tiff"), exif);
    }
    writeBytes(dir / "exif-twice.jpg", limits::withJpegExif(jpeg, limits::exifWithOrientations({6, 8})));
    int n = 0;
    for (const limits::LyingExif& exif : limits::lyingExifBlocks())
        writeBytes(dir / ("lying-exif-" + std::to_string(n++) + ".jpg"), limits::withJpegExif(jpeg, exif.tiff));
    // A photo larger than the grid's thumbnails with a preview that stands in for it, turned.
    const limits::Bytes photo = limits::encodeWithOpenCv(limits::testPhoto(400, 300), ".jpg");
    const limits::Bytes preview = limits::encodeWithOpenCv(limits::testPhoto(160, 120), ".jpg");
    const testsupport::ExifPreview turned{.jpeg = preview, .orientation = 6};
    writeBytes(dir / "preview.jpg", testsupport::withExifPreview(photo, turned));
    writeBytes(dir / "preview-mm.jpg", testsupport::withExifPreview(photo, {.jpeg = preview, .bigEndian = true}));
    writeBytes(dir / "preview.tiff", testsupport::exifPreviewBlock(turned));
}

void recipeSeeds(const fs::path& dir) {
    // Adjacent raw strings join into one JSON text. Besides ordinary filter chains there are
    // variants of form: a bare list without a version, a number given as text, an empty list, a
    // version of 2, and numbers with exponents or a negative zero. The bg value 4278190080 does
    // not fit a signed 32-bit integer.
    const std::vector<std::pair<std::string, std::string>> recipes = {
        {"light.json",
         R"({"version": 1, "filters": [{"filter": "gblur", "args": {"stdev": 2}},)"
         R"( {"filter": "usm", "args": {"val": 0.6}},)"
         R"( {"filter": "adjust", "args": {"contrast": 0.6, "gamma": 0.55}}]})"},
        {"bare-list.json", R"([{"filter": "hdr"}, {"filter": "crop", "args": {"x": 0.1, "y": 0.1, "w": 0.8, "h": 0.8}}])"},
        {"geometry.json",
         R"({"version": 1, "filters": [{"filter": "quickRot", "args": {"rot": 90}},)"
         R"( {"filter": "freeRot", "args": {"rot": -12.5}}, {"filter": "flip", "args": {"dir": 1}},)"
         R"( {"filter": "mirror", "args": {"val": 0.3}}]})"},
        {"looks.json",
         R"({"version": 1, "filters": [{"filter": "lut", "args": {"id": 203, "val": 0.8}},)"
         R"( {"filter": "fx", "args": {"id": 303, "val": 1}}, {"filter": "vignette"}]})"},
        {"tone.json",
         R"({"version": 1, "filters": [{"filter": "balance", "args": {"r": 0.6, "g": 0.5, "b": 0.4, "presLum": 1}},)"
         R"( {"filter": "colorTemp", "args": {"val": 0.3, "amount": 1}}, {"filter": "alphaBeta", "args": {"alpha": 1.2, "beta": -0.1}},)"
         R"( {"filter": "toon", "args": {"style": 2, "val": 0.5, "pxsize": 3}}, {"filter": "inv"}]})"},
        {"lens.json",
         R"({"version": 1, "filters": [{"filter": "fisheye", "args": {"val": 1, "zoom": 0.2, "pan": 0.5, "bg": 4278190080}},)"
         R"( {"filter": "tiltShift", "args": {"val": 0.5, "angle": 30, "stdev": 5}}, {"filter": "barrel", "args": {"val": 0.7}}]})"},
        {"text-arg.json", R"({"version": 1, "filters": [{"filter": "test", "args": {"val": "0.5"}}]})"},
        {"empty.json", R"({"version": 1, "filters": []})"},
        {"later-version.json", R"({"version": 2, "filters": [{"filter": "null"}]})"},
        {"numbers.json", R"([{"filter": "hdr", "args": {"macro": 1e-3, "micro": -0.0, "top": 1E2, "stdev": 80}}])"},
    };
    for (const auto& [name, text] : recipes) writeText(dir / name, text);
}

// The compact form: a filter name, then optionally a colon and key=value pairs split by commas.
// The last entry has the spellings 1e-1 and .5, the second of which JSON does not allow.
void filterFlagSeeds(const fs::path& dir) {
    const std::vector<std::string> flags = {
        "hdr",
        "hdr:macro=0.5,micro=0.5,top=0.2,stdev=20",
        "adjust:contrast=0.7,saturation=0.4,gamma=0.5,exposure=0.6,colorTemp=0.45",
        "gblur:stdev=5",
        "usm:stdev=1,val=0.8,thres=0",
        "crop:x=0.1,y=0.2,w=0.5,h=0.6",
        "quickRot:rot=270",
        "freeRot:rot=-7.25",
        "lut:id=203,val=1",
        "fx:id=101,val=0.5",
        "fisheye:bg=4278190080",
        "vignette:val=1e-1,dist=.5",
    };
    int n = 0;
    // Files are numbered by position, flag-0 to flag-11, so inserting an entry renames those after
    // it.
    for (const std::string& flag : flags) writeText(dir / ("flag-" + std::to_string(n++)), flag);
}

// Camera raw files as the tests write them: the raw image first, behind a preview, with its
// tags in the preview's SubIFD only, and turned.
void rawSeeds(const fs::path& dir) {
    const cv::Mat scene = test::patchScene(3, 2, 8, {{0.18, 0.18, 0.18}, {0.6, 0.2, 0.1}, {0.1, 0.5, 0.2},
                                                     {0.9, 0.9, 0.9}, {0.15, 0.2, 0.7}, {0.02, 0.02, 0.02}});
    struct Kind {
        const char* name;
        bool preview, rawTagsBelowOnly;
        uint16_t orientation;
    } kinds[] = {{"plain", false, false, 1}, {"preview", true, false, 1}, {"below", true, true, 1},
                 {"turned", false, false, 6}};
    for (const Kind& kind : kinds) {
        test::DngScene dng;
        dng.camera = scene;
        dng.preview = kind.preview;
        dng.rawTagsBelowOnly = kind.rawTagsBelowOnly;
        dng.orientation = kind.orientation;
        const std::vector<uint8_t> bytes = test::dngBytes(dng);
        writeBytes(dir / ("dng-" + std::string(kind.name) + ".dng"), bytes);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT\n");
        return 2;
    }
    zr::setLogSink([](const std::string& line) { std::fprintf(stderr, "fuzz_seeds: %s\n", line.c_str()); });
    Exiv2::XmpParser::initialize();
    const fs::path out = argv[1];
    for (const char* target : {"decode", "recipe", "filter_flag", "xmp", "exif_fields", "raw"})
        fs::create_directories(out / target);
    imageSeeds(out / "decode");
    rawSeeds(out / "raw");
    rawSeeds(out / "decode");
    xmpSeeds(out / "xmp");
    exifFieldSeeds(out / "exif_fields");
    recipeSeeds(out / "recipe");
    filterFlagSeeds(out / "filter_flag");
    Exiv2::XmpParser::terminate();
    return 0;
}
