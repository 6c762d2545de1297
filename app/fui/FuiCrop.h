#pragma once

// The crop presets, in the order the crop tool lists them (the case numbers of the preview's
// crop modes), and the rectangle the preview's crop interaction settles on.

#include <cstdint>

namespace FuiCrop {

// 4:5 and 5:4 came later and follow the first nine, whose numbers stay.
enum class Mode : uint8_t { free, orig, r1_1, r3_4, r4_3, r2_3, r3_2, r9_16, r16_9, r4_5, r5_4 };

inline constexpr int kModeCount = 11;

// A crop rectangle as fractions of the image, each in 0..1.
struct Rect {
    double x = 0;
    double y = 0;
    double w = 1;
    double h = 1;
};

}  // namespace FuiCrop
