/*
 * Builds a fresh set of tools, owned by the caller, in the order the menu shows them.
 */
#include "app/fui/FuiCatalog.h"

#include "app/fui/FuiFilterCrop.h"
#include "app/fui/FuiFilterFreeRot.h"
#include "app/fui/FuiFilterFx.h"
#include "app/fui/FuiFilterLut.h"
#include "app/fui/FuiFilterOptions.h"
#include "app/fui/FuiFilterSliders.h"

// The order is also the numbering: Fui uses a menu position as the index into this vector, so
// FuiFilterCrop is tool 6, and inserting a tool earlier shifts the number of each one after it.
std::vector<std::unique_ptr<FuiFilter>> makeFuiCatalog() {
    std::vector<std::unique_ptr<FuiFilter>> tools;
    tools.push_back(std::make_unique<FuiFilterHdr>());
    tools.push_back(std::make_unique<FuiFilterLut>());
    tools.push_back(std::make_unique<FuiFilterFx>());
    tools.push_back(std::make_unique<FuiFilterAdjust>());
    tools.push_back(std::make_unique<FuiFilterUsm>());
    tools.push_back(std::make_unique<FuiFilterVignette>());
    tools.push_back(std::make_unique<FuiFilterCrop>());
    tools.push_back(std::make_unique<FuiFilterBalance>());
    tools.push_back(std::make_unique<FuiFilterFreeRot>());
    tools.push_back(std::make_unique<FuiFilterFlip>());
    tools.push_back(std::make_unique<FuiFilterQuickRot>());
    return tools;
}
