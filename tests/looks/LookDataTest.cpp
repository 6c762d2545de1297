// The generated look data: the rows the looks are known by, and that the committed file is
// exactly what the generator writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/filters/ZrLookData.h"

namespace {

// Sets lie one after another, each with 256-byte rows for red, green and blue in that order; row 2
// of a set starts 512 bytes in.
const uint8_t* curveRow(int set, int row) { return kLookCurves + set * kLookCurveSetBytes + 256 * row; }

TEST(LookData, NoFilterIsTheIdentity) {
    for (int row = 0; row < 3; ++row)
        for (int v = 0; v < 256; ++v) ASSERT_EQ(curveRow(19, row)[v], v) << "row " << row;
}

TEST(LookData, JuneRunsThroughItsControlPoints) {
    struct Point {
        int x, y;
    };
    // Red and green share these points, while blue is lifted at black (0 to 25) and lowered at
    // white (255 to 230).
    const Point redGreen[] = {{0, 0}, {32, 19}, {128, 124}, {224, 235}, {255, 255}};
    const Point blue[] = {{0, 25}, {128, 122}, {255, 230}};
    for (const Point& p : redGreen) {
        EXPECT_EQ(curveRow(0, 0)[p.x], p.y) << p.x;
        EXPECT_EQ(curveRow(0, 1)[p.x], p.y) << p.x;
    }
    for (const Point& p : blue) EXPECT_EQ(curveRow(0, 2)[p.x], p.y) << p.x;
}

TEST(LookData, CinematicStartsWithADeepBlueBlack) {
    // The first four bytes are the grid point for black input, stored blue, green, red, alpha.
    EXPECT_EQ(kLookCubes[0], 21);  // blue
    EXPECT_EQ(kLookCubes[1], 2);   // green
    EXPECT_EQ(kLookCubes[2], 0);   // red
    EXPECT_EQ(kLookCubes[3], 255);
}

TEST(LookData, CubesAreOpaqueAndCurvesNeverFall) {
    // Starting at 3 in steps of 4 visits just the alpha byte of each entry.
    for (size_t i = 3; i < sizeof(kLookCubes); i += 4) ASSERT_EQ(kLookCubes[i], 255) << "byte " << i;
    // Monotone interpolation must not overshoot between control points.
    for (int set = 0; set < kLookCurveSetCount; ++set)
        for (int row = 0; row < 3; ++row)
            for (int v = 1; v < 256; ++v)
                ASSERT_LE(curveRow(set, row)[v - 1], curveRow(set, row)[v]) << "set " << set << " row " << row;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps line endings as stored, so the comparison is byte for byte. A file that
    // cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(LookData, CommittedFileIsTheGeneratorsOutput) {
    const std::filesystem::path output = std::filesystem::path(::testing::TempDir()) / "ZrLookData.generated.cpp";
    // The quotes keep a path with spaces as one shell argument.
    const std::string command = std::string("'") + TESSEL_LOOK_GENERATOR + "' '" + output.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string generated = readFile(output);
    std::filesystem::remove(output);
    // Without this check, two unreadable files would compare equal and pass.
    ASSERT_FALSE(generated.empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
    EXPECT_TRUE(generated == readFile(TESSEL_LOOK_DATA_SOURCE))
        << "engine/filters/ZrLookData.cpp is stale: build the target regen_look_data";
}

}  // namespace
