/*
 * Computes spacing and inset for a row of equal cells, by whether the row fits its length.
 */
#include "app/fui/FuiUtil.h"

#include <cmath>

#include "base/ZrLog.h"

namespace FuiUtil {

FuiMenuFit fitMenu(int n, double menuDim, double itemSize) {
    if (menuDim <= itemSize) {
        zr::writeLogLine(zr::formatText("FuiUtil E Invalid menuDim: %.2f", menuDim));
        return {};
    }
    double cells = n * itemSize;
    if (cells <= menuDim) {
        double spacing = cells < menuDim / 2 ? itemSize / 2 : 0;
        // Three cells of 100 in 700 fill under half: spacing 50, row 400, inset (700 - 400) / 2 =
        // 150.
        return {spacing, (menuDim - (cells + (n - 1) * spacing)) / 2};
    }
    for (int spacing = 0; spacing < itemSize; ++spacing) {
        double remainder = std::remainder(menuDim, spacing + itemSize);
        if (remainder >= itemSize / 3 && remainder <= itemSize - itemSize / 3) return {double(spacing), 0};
    }
    return {itemSize, 0};
}

}  // namespace FuiUtil
