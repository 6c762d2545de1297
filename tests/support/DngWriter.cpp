#include "tests/support/DngWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <tiffio.h>

namespace test {

const std::array<double, 9> kWideRgbToXyz = {0.5767309, 0.1855540, 0.1881852, 0.2973769, 0.6273491,
                                             0.0752741, 0.0270343, 0.0706872, 0.9911085};
const std::array<double, 9> kXyzToWideRgb = {2.0413690, -0.5649464, -0.3446944, -0.9692660, 1.8760108,
                                             0.0415560, 0.0134474, -0.1183897, 1.0154096};

namespace {

// RGGB: the channel of the photosite at (x, y).
int cfaChannel(int x, int y) { return (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2); }

void setCameraTags(TIFF* tiff, const DngScene& scene) {
    TIFFSetField(tiff, TIFFTAG_MAKE, scene.make.c_str());
    TIFFSetField(tiff, TIFFTAG_MODEL, scene.model.c_str());
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, scene.orientation);
}

void setRawTags(TIFF* tiff, const DngScene& scene) {
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, version);
    const std::string unique = scene.make + " " + scene.model;
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, unique.c_str());
    float matrix[9];
    for (int i = 0; i < 9; ++i) matrix[i] = static_cast<float>(scene.colorMatrix[size_t(i)]);
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, uint16_t(21));  // D65
    float neutral[3];
    for (int i = 0; i < 3; ++i) neutral[i] = static_cast<float>(scene.neutral[size_t(i)]);
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
}

void setCfaTags(TIFF* tiff, const DngScene& scene) {
    const uint16_t repeat[2] = {2, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    const float black = scene.black;
    TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, 1, &black);
    const uint32_t white = scene.white;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
}

bool writeMosaic(TIFF* tiff, const DngScene& scene) {
    const cv::Mat& camera = scene.camera;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(camera.cols));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(camera.rows));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(camera.rows));
    setCfaTags(tiff, scene);
    std::vector<uint16_t> row(size_t(camera.cols));
    const double range = double(scene.white) - double(scene.black);
    for (int y = 0; y < camera.rows; ++y) {
        for (int x = 0; x < camera.cols; ++x) {
            const int c = cfaChannel(x, y);
            const double value = std::clamp(camera.at<cv::Vec3d>(y, x)[c] * scene.neutral[size_t(c)], 0.0, 1.0);
            row[size_t(x)] = static_cast<uint16_t>(std::lround(scene.black + value * range));
        }
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0) return false;
    }
    return true;
}

// A plain downscaled rendering of the scene, as a camera's small preview.
bool writePreview(TIFF* tiff, const DngScene& scene) {
    const int divisor = scene.previewDivisor;
    const int width = std::max(1, scene.camera.cols / divisor), height = std::max(1, scene.camera.rows / divisor);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const cv::Vec3d& value = scene.camera.at<cv::Vec3d>(y * divisor + divisor / 2, x * divisor + divisor / 2);
            for (int c = 0; c < 3; ++c) {
                const int to = scene.previewSwapsRedAndBlue ? 2 - c : c;
                row[size_t(x) * 3 + size_t(to)] = static_cast<uint8_t>(std::lround(workingSpaceLevel(value[c])));
            }
        }
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0) return false;
    }
    return true;
}

bool writeDng(TIFF* tiff, const DngScene& scene) {
    if (!scene.preview) {
        setCameraTags(tiff, scene);
        setRawTags(tiff, scene);
        return writeMosaic(tiff, scene) && TIFFWriteDirectory(tiff);
    }
    setCameraTags(tiff, scene);
    if (!scene.rawTagsBelowOnly) setRawTags(tiff, scene);
    toff_t placeholder = 0;
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &placeholder);
    if (!writePreview(tiff, scene) || !TIFFWriteDirectory(tiff)) return false;
    // The next directory written is the SubIFD.
    if (scene.rawTagsBelowOnly) setRawTags(tiff, scene);
    return writeMosaic(tiff, scene) && TIFFWriteDirectory(tiff);
}

}  // namespace

cv::Mat patchScene(int columns, int rows, int patchSide, const std::vector<cv::Vec3d>& colours) {
    cv::Mat scene(rows * patchSide, columns * patchSide, CV_64FC3);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const cv::Vec3d& colour = colours[size_t(row * columns + column) % colours.size()];
            scene(cv::Rect(column * patchSide, row * patchSide, patchSide, patchSide)).setTo(cv::Scalar(colour[0], colour[1], colour[2]));
        }
    return scene;
}

double workingSpaceLevel(double linear) {
    return 255.0 * std::pow(std::clamp(linear, 0.0, 1.0), 256.0 / 563.0);
}

std::vector<uint8_t> dngBytes(const DngScene& scene) {
    char path[] = "/tmp/tessel-dng-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    TIFF* tiff = TIFFOpen(path, "w");
    bool written = tiff && writeDng(tiff, scene);
    if (tiff) TIFFClose(tiff);
    std::vector<uint8_t> bytes;
    if (written) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path);
    return bytes;
}

}  // namespace test
