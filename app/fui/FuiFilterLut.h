#pragma once

// The looks tool: 45 colour grades, each a thumbnail of the current edit with the look applied.
// Choosing one pushes "lut" with its id; accepting it closes the tool.

#include <vector>

#include "app/fui/FuiFilter.h"

class FuiFilterLut : public FuiFilter {
public:
    // The looks in menu order; the ids are the engine's look table's.
    static const std::vector<FuiNamedId> FILTERS;

    explicit FuiFilterLut(FuiToolEntry entry) : FuiFilter(std::move(entry)) {}
    void filterOpened() override;
    int thumbIdForItem(int control) override;
    QImage thumbForId(int id) override;

    // The thumbnails' side in pixels: the cell picture at the screen's pixel ratio.
    static int thumbnailPixels();
};
