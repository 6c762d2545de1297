#pragma once

// Fixtures for the file tests, written by writers independent of the engine's encoders: OpenCV's
// codecs, libpng's and libjpeg's own writers, libheif's encoder API, and Exiv2 for metadata.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace iotest {

// A folder of its own for one test, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& name) const { return (mPath / name).string(); }
    const std::filesystem::path& folder() const { return mPath; }
    std::vector<std::string> names() const;

private:
    std::filesystem::path mPath;
};

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// OpenCV's encoder by extension (".png", ".jpg", ".tif", ".webp", ".bmp"), from B, G, R(, A) or
// grey samples as OpenCV takes them.
void writeWithOpenCv(const std::string& path, const cv::Mat& image,
                     const std::vector<int>& parameters = {});

// Sets EXIF tags (key -> value text in Exiv2's form) and optionally an ICC profile on a file.
void setExif(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags,
             const std::vector<uint8_t>& icc = {});

// Exiv2's reading of a file's EXIF tag, empty when absent; for HEIF, of libheif's EXIF block.
std::string exifTag(const std::string& path, const std::string& key);
std::vector<uint8_t> exifIcc(const std::string& path);

// libpng's writer with full control of the stored layout. rows hold the samples as stored
// (16-bit samples big-endian, as in the file).
struct PngFixture {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colorType = 0;  // PNG_COLOR_TYPE_*
    bool interlaced = false;
    std::vector<uint8_t> samples;  // packed rows of stored bytes
    std::vector<uint8_t> palette;  // r, g, b triples
    std::vector<uint8_t> paletteAlpha;
    int transparentGrey = -1;      // tRNS for a grey image
    double gamma = 0;              // gAMA when non-zero
};
std::vector<uint8_t> writePng(const PngFixture& fixture);

// A PNG that announces width x height in a valid IHDR and then ends.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height);

// libjpeg's writer: CMYK input (inverted as Photoshop stores it when adobeInverted), stored as
// CMYK or YCCK; or RGB with arithmetic coding.
std::vector<uint8_t> writeCmykJpeg(const cv::Mat& cmyk, bool ycck);
std::vector<uint8_t> writeArithmeticJpeg(const cv::Mat& rgb);

// libheif's encoder API, with the orientation written as rotation and mirror boxes and, when
// exifOrientation is not 0, as an EXIF block too; with colour primaries (not 0), an "nclx"
// description of those primaries and that transfer.
void writeHeif(const std::string& path, const cv::Mat& rgb, int boxOrientation, int exifOrientation,
               int nclxPrimaries = 0, int nclxTransfer = 13);

// A minimal but valid ICC profile of the given colour space ("RGB ", "GRAY", "CMYK").
std::vector<uint8_t> iccProfile(const char* colourSpace, uint8_t marker);

// A photo-like test picture (gradients, soft shapes), B, G, R, A with alpha 255.
cv::Mat testPicture(int width, int height);

double psnr(const cv::Mat& a, const cv::Mat& b);
// Largest absolute difference of any sample.
double maxDifference(const cv::Mat& a, const cv::Mat& b);

}  // namespace iotest
