#pragma once

// The colours the tools are drawn in: 8-bit red, green, blue, fully opaque unless stated.

#include <QColor>

namespace FuiColor {

inline const QColor black{0, 0, 0};
inline const QColor touched{119, 119, 119};
inline const QColor background{34, 34, 34};
inline const QColor accent{255, 68, 68};
inline const QColor white{255, 255, 255};
inline const QColor clear{255, 255, 255, 0};
inline const QColor thumbLabel = black;
inline const QColor iconCell{64, 64, 64};
inline const QColor slider = accent;
inline const QColor balanceRed{238, 51, 34};
inline const QColor balanceCyan{34, 221, 221};
inline const QColor balanceGreen{68, 221, 68};
inline const QColor balanceMagenta{255, 34, 255};
inline const QColor balanceBlue{119, 119, 255};
inline const QColor balanceYellow{221, 221, 34};

}  // namespace FuiColor
