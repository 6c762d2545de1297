#pragma once

// Conversions from the filters' single-precision arithmetic to pixel counts and printed
// integers. Arguments come from outside (sliders, recipes, the command line), so every
// conversion stays defined for any float: NaN gives 0 and values beyond 32 bits saturate.

#include <cmath>
#include <cstdint>
#include <limits>

#include "gpu/Renderer.h"

namespace zr {

// No filter asks for a side longer than this: twice the loader's 8192-pixel cap, so a
// full-strength mirror of a capped image still fits while hostile arguments cannot make the
// pipeline allocate an unbounded texture.
inline constexpr int32_t kMaxOutputSide = 16384;

inline int32_t saturatedInt(float integral) {
    if (std::isnan(integral)) return 0;
    if (integral >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (integral <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(integral);
}

inline int32_t truncToInt(float value) { return saturatedInt(std::trunc(value)); }

// Rounds to the nearest integer, halves away from zero.
inline int32_t roundToInt(float value) { return saturatedInt(std::round(value)); }

// A side length a filter may ask the pipeline for: truncated, at least 1, at most kMaxOutputSide.
inline int32_t outputSide(float length) {
    int32_t side = truncToInt(length);
    if (side < 1) return 1;
    return side > kMaxOutputSide ? kMaxOutputSide : side;
}

}  // namespace zr
