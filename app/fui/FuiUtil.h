#pragma once

// Spacing of a row of equal menu cells.

struct FuiMenuFit {
    double spacing = 0;
    double inset = 0;
    friend bool operator==(const FuiMenuFit&, const FuiMenuFit&) = default;
};

namespace FuiUtil {

// n cells of size itemSize along menuDim: a row that fits is centred (a short one, under half
// the length, with half a cell between cells); a row that scrolls gets the smallest spacing that
// cuts the last visible cell in its middle third, so the row plainly continues. A menuDim not
// larger than one cell (before the first layout) logs an error line and gives (0, 0).
FuiMenuFit fitMenu(int n, double menuDim, double itemSize);

}  // namespace FuiUtil
