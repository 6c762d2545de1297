#pragma once

// The effects tool: 21 graphic effects with fixed pictures. Choosing one pushes "fx" with its
// id; some start from their own values; accepting one closes the tool.

#include <vector>

#include "app/fui/FuiFilter.h"

class FuiFilterFx : public FuiFilter {
public:
    // The effects in menu order; the ids are the engine's effect table's.
    static const std::vector<FuiNamedId> FILTERS;

    explicit FuiFilterFx(FuiToolEntry entry) : FuiFilter(std::move(entry)) {}
    // The asset "thumb_<id>", or "thumb_placeholder" when it is missing.
    QImage thumbForItem(int control) override;
};
