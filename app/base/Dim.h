#pragma once

// Interface dimensions in points (device-independent pixels on the desktop).
namespace Dim {

inline constexpr int barHeight = 48;
inline constexpr int iconCellSize = 48;
inline constexpr int thumbCellSize = 80;
inline constexpr int thumbSize = 72;
inline constexpr int cornerRadius = 15;
inline constexpr int rowHeight = 48;

}  // namespace Dim
