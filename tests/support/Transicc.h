#pragma once

// Little CMS's own converter, transicc, run as a separate program: the tests' reference for the
// engine's colour conversions.

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace test {

using RgbValue = std::array<double, 3>;

// 8-bit R, G, B values converted from one ICC profile to another (empty: transicc's own sRGB),
// perceptually with black point compensation and clipped to the range, as the engine converts.
// The profiles and the values pass through files in folder. Empty when transicc fails.
std::vector<RgbValue> transicc(const std::filesystem::path& folder, const std::vector<uint8_t>& from,
                               const std::vector<uint8_t>& to, const std::vector<RgbValue>& values);

}  // namespace test
