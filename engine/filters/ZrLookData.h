#pragma once

// The stored bytes of the looks, produced by tools/gen_look_data.cpp into ZrLookData.cpp.
//
// Cubes: 9 x 9 x 9 entries of (blue, green, red, 255); grid point (r, g, b) starts at byte
// 4 * (81 * b + 9 * g + r), the layout of a 3D texture with x = red, y = green, z = blue.
// Curve sets: three rows of 256 bytes (row 0 red, 1 green, 2 blue), indexed by input value.

#include <cstddef>
#include <cstdint>

inline constexpr int kLookCubeSide = 9;
inline constexpr size_t kLookCubeBytes = 4 * kLookCubeSide * kLookCubeSide * kLookCubeSide;
inline constexpr int kLookCubeCount = 6;
inline constexpr size_t kLookCurveSetBytes = 3 * 256;
inline constexpr int kLookCurveSetCount = 61;

extern const uint8_t kLookCubes[kLookCubeCount * kLookCubeBytes];
extern const uint8_t kLookCurves[kLookCurveSetCount * kLookCurveSetBytes];
