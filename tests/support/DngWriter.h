#pragma once

// Camera raw files for the tests: DNGs written through libtiff with the tags a raw developer
// reads (CFA pattern and its repeat, DNGVersion, black and white levels, the as-shot neutral,
// a colour matrix), from a known scene, so that a decode can be checked against the scene.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace test {

// The wide-gamut RGB primaries of 1998 (D65 white), linear: RGB to XYZ, and XYZ to RGB.
extern const std::array<double, 9> kWideRgbToXyz;
extern const std::array<double, 9> kXyzToWideRgb;

struct DngScene {
    // The scene as white-balanced camera values, linear 0..1, three channels (R, G, B) of
    // CV_64F: one photosite per pixel, of the channel the RGGB pattern puts there.
    cv::Mat camera;
    // The camera's response to a neutral, as AsShotNeutral: photosite = scene x neutral.
    std::array<double, 3> neutral = {0.5, 1.0, 0.7};
    uint16_t black = 256;
    uint16_t white = 16383;
    // XYZ to camera, row by row (ColorMatrix1, illuminant D65). The default makes the camera's
    // values the working space's linear RGB.
    std::array<double, 9> colorMatrix = kXyzToWideRgb;
    uint16_t orientation = 1;
    // The first directory a reduced RGB preview (the size divided by previewDivisor) with the raw
    // image in its SubIFD, as cameras write them; else the raw image is the first directory.
    bool preview = false;
    int previewDivisor = 8;
    // The preview's red and blue swapped, to tell a picture made from it from one developed.
    bool previewSwapsRedAndBlue = false;
    // With preview: the DNG and CFA tags only in the raw image's directory, so that the first
    // directory is a camera's preview and nothing else.
    bool rawTagsBelowOnly = false;
    std::string make = "Tessel";
    std::string model = "Test Camera";
};

// Flat patches, columns x rows of them, each patchSide photosites square, of the given colours
// (row by row; fewer colours than patches repeat).
cv::Mat patchScene(int columns, int rows, int patchSide, const std::vector<cv::Vec3d>& colours);

std::vector<uint8_t> dngBytes(const DngScene& scene);

// The 8-bit value the working space's curve gives a linear value (gamma 563/256).
double workingSpaceLevel(double linear);

}  // namespace test
