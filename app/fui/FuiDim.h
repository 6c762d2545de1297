#pragma once

// Sizes of the tool panels, in device-independent pixels.

namespace FuiDim {

inline constexpr int barHeight = 48;
inline constexpr int iconCellSize = 48;
inline constexpr int thumbCellSize = 80;
// The picture inside a thumbnail cell: the cell less a 4-pixel frame.
inline constexpr int thumbSize = 72;
inline constexpr int thumbFrame = 4;
// The ok and cancel buttons' width beside a control.
inline constexpr int buttonWidth = iconCellSize + 20;

}  // namespace FuiDim
