// The processor look paths against pixels worked out by hand from the thumbnail arithmetic.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/filters/ZrLookData.h"
#include "engine/filters/ZrLooks.h"

namespace {

using Pixel = std::array<int, 4>;  // bytes 0..3: blue, green, red, alpha

// A cube whose entry bytes follow value(gridBlue, gridGreen, gridRed, byte).
std::vector<uint8_t> makeCube(const std::function<int(int, int, int, int)>& value) {
    std::vector<uint8_t> cube(kLookCubeBytes);
    for (int b = 0; b < 9; ++b)
        for (int g = 0; g < 9; ++g)
            for (int r = 0; r < 9; ++r)
                for (int k = 0; k < 4; ++k)
                    cube[4 * (81 * b + 9 * g + r) + k] = static_cast<uint8_t>(k == 3 ? 255 : value(b, g, r, k));
    return cube;
}

Pixel applyCube(const std::vector<uint8_t>& cube, Pixel in) {
    cv::Mat image(1, 1, CV_8UC4, cv::Scalar(in[0], in[1], in[2], in[3]));
    applyCubeOnProcessor(cube.data(), image);
    cv::Vec4b out = image.at<cv::Vec4b>(0, 0);
    return {out[0], out[1], out[2], out[3]};
}

std::vector<uint8_t> makeCurves(const std::function<int(int)>& red, const std::function<int(int)>& green,
                                const std::function<int(int)>& blue) {
    std::vector<uint8_t> curves(kLookCurveSetBytes);
    for (int v = 0; v < 256; ++v) {
        curves[v] = static_cast<uint8_t>(red(v));
        curves[256 + v] = static_cast<uint8_t>(green(v));
        curves[512 + v] = static_cast<uint8_t>(blue(v));
    }
    return curves;
}

Pixel applyCurves(const std::vector<uint8_t>& curves, float strength, Pixel in) {
    cv::Mat image(1, 1, CV_8UC4, cv::Scalar(in[0], in[1], in[2], in[3]));
    applyCurvesOnProcessor(curves.data(), strength, image);
    cv::Vec4b out = image.at<cv::Vec4b>(0, 0);
    return {out[0], out[1], out[2], out[3]};
}

struct CubeCase {
    const char* what;
    std::function<int(int, int, int, int)> cube;
    Pixel in;
    Pixel expected;
};

TEST(LookCubeOnProcessor, MatchesHandComputedPixels) {
    const auto redAxis = [](int, int, int r, int) { return 30 * r; };
    const auto blueAxis = [](int b, int, int, int) { return 30 * b; };
    const auto linear = [](int b, int g, int r, int k) { return 20 * b + 7 * g + 3 * r + k; };
    const CubeCase cases[] = {
        // 255 lands on grid index 7 with weight 99 toward 8: (210 * 1 + 240 * 99) / 100 = 239.
        {"255 is index 7 weight 99", redAxis, {255, 255, 255, 0}, {239, 239, 239, 255}},
        {"0 is grid point 0", redAxis, {0, 0, 0, 9}, {0, 0, 0, 255}},
        // Byte 0 of the pixel (blue) runs along the slowest axis of the data.
        {"byte 0 selects the slowest axis", blueAxis, {255, 0, 0, 255}, {239, 239, 239, 255}},
        {"byte 2 selects the fastest axis", blueAxis, {0, 0, 255, 255}, {0, 0, 0, 255}},
        // Pixel (100, 200, 50): indices 3, 6, 1 with weights 13, 27, 56. For byte 0 the corners
        // along red give 106, 113, 126, 133; along green 107 and 127; along blue 109 (the
        // exact trilinear value is 111.4: each division by 100 truncates).
        {"worked example", linear, {100, 200, 50, 7}, {109, 110, 111, 255}},
    };
    for (const CubeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyCube(makeCube(c.cube), c.in), c.expected);
    }
}

struct CurvesCase {
    const char* what;
    float strength;
    Pixel in;
    Pixel expected;
};

TEST(LookCurvesOnProcessor, MatchesHandComputedPixels) {
    const auto identity = [](int v) { return v; };
    const std::vector<uint8_t> identityCurves = makeCurves(identity, identity, identity);
    const CurvesCase cases[] = {
        {"strength 1 leaves the saturation step out", 1.0f, {100, 50, 200, 77}, {100, 50, 200, 77}},
        // s = 0: coefficients 74, 732, 218 on every row; d = 7400 + 36600 + 43600 = 87600 -> 85.
        {"strength 0 gives grey", 0.0f, {100, 50, 200, 77}, {85, 85, 85, 77}},
        // s = 1.5: rows (1499, -366, -109), (-37, 1170, -109), (-37, -366, 1427); d = 109800 ->
        // 107, d = 33000 -> 32, d = 263400 (not below 262144) -> 255.
        {"strength 1.5 with clamp above", 1.5f, {100, 50, 200, 5}, {107, 32, 255, 5}},
        // Pure red: d = -109 * 255 < 0 on the blue and green rows -> 0; 1427 * 255 -> 255.
        {"strength 1.5 with clamp below", 1.5f, {0, 0, 255, 5}, {0, 0, 255, 5}},
    };
    for (const CurvesCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyCurves(identityCurves, c.strength, c.in), c.expected);
    }
}

TEST(LookCurvesOnProcessor, RowsMapRedGreenBlueToBytesTwoOneZero) {
    const auto curves = makeCurves([](int v) { return v / 2; }, [](int v) { return 255 - v; },
                                   [](int v) { return std::min(255, v + 10); });
    EXPECT_EQ(applyCurves(curves, 1.0f, {100, 50, 200, 3}), (Pixel{110, 205, 100, 3}));
}

TEST(LookOnProcessor, AppliesTheTableEntryAndRefusesUnknownIds) {
    cv::Mat image(4, 4, CV_8UC4, cv::Scalar(10, 120, 240, 255));
    const cv::Mat original = image.clone();
    EXPECT_TRUE(applyLookOnProcessor(0, image));
    EXPECT_EQ(cv::norm(image, original, cv::NORM_INF), 0.0) << "look 0 is the identity";

    EXPECT_FALSE(applyLookOnProcessor(999, image));
    EXPECT_EQ(cv::norm(image, original, cv::NORM_INF), 0.0);

    // A cube look and a curves look give what the direct calls give on the same bytes.
    for (int id : {300, 110}) {
        const ZrLook* look = lookTable().find(id);
        ASSERT_NE(look, nullptr);
        cv::Mat viaId = original.clone(), direct = original.clone();
        ASSERT_TRUE(applyLookOnProcessor(id, viaId));
        if (look->kind == ZrLookKind::Cube)
            applyCubeOnProcessor(look->data, direct);
        else
            applyCurvesOnProcessor(look->data, look->strength, direct);
        EXPECT_EQ(cv::norm(viaId, direct, cv::NORM_INF), 0.0) << id;
        EXPECT_GT(cv::norm(viaId, original, cv::NORM_INF), 0.0) << id;
    }
}

}  // namespace
