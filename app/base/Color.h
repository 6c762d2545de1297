/*
 * Defines a colour as four integers, converts it to Qt's or the engine's form, and names the
 * constants the interface draws with.
 */
#pragma once

#include <cstdint>

#include <QColor>

// The interface palette: 8-bit red, green, blue and alpha.
struct Rgba {
    int red;
    int green;
    int blue;
    int alpha;

    QColor qcolor() const { return QColor(red, green, blue, alpha); }
    // The engine's packed colour 0xAARRGGBB.
    constexpr uint32_t argb() const {
        // Components must lie in 0 to 255, as nothing masks them. The casts come before the shifts
        // because 255 << 24 does not fit a signed int. The accent {255, 68, 68, 255} packs to
        // 0xFFFF4444.
        return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
               static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
    }
};

namespace Color {

inline constexpr Rgba touched{119, 119, 119, 255};
inline constexpr Rgba background{34, 34, 34, 255};
inline constexpr Rgba black{0, 0, 0, 255};
// Alpha 119 of 255 is about 47%, so what lies beneath shows through.
inline constexpr Rgba overlay{0, 0, 0, 119};
inline constexpr Rgba accent{255, 68, 68, 255};
inline constexpr Rgba clear{255, 255, 255, 0};
inline constexpr Rgba white{255, 255, 255, 255};
inline constexpr Rgba thumbLabel = black;
inline constexpr Rgba iconCell{64, 64, 64, 255};
inline constexpr Rgba slider = accent;
inline constexpr Rgba balanceRed{238, 51, 34, 255};
inline constexpr Rgba balanceCyan{34, 221, 221, 255};
inline constexpr Rgba balanceGreen{68, 221, 68, 255};
inline constexpr Rgba balanceMagenta{255, 34, 255, 255};
inline constexpr Rgba balanceBlue{119, 119, 255, 255};
inline constexpr Rgba balanceYellow{221, 221, 34, 255};

}  // namespace Color
