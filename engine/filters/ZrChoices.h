#pragma once

// The fixed sets of values that integer arguments take, with the names people know them by:
// looks and effects as the tool menus name them (and the looks also by their table names),
// toon styles, flip directions.

#include <cstdint>
#include <vector>

#include "engine/core/ZrArgDecl.h"

struct ZrMenuEntry {
    int32_t id;
    const char* name;
};

// The look tool's 45 looks and the effects tool's 21 effects, in menu order.
const std::vector<ZrMenuEntry>& lookMenu();
const std::vector<ZrMenuEntry>& effectMenu();
// The menu name of a look or an effect id, or nullptr when the menu does not offer it.
const char* lookMenuName(int32_t id);
const char* effectMenuName(int32_t id);

// Every id of the look table (menu name first, then the table's name).
const ZrArgChoices& lookChoices();
// Every id of the effect table; those the menu does not offer are marked not offered.
const ZrArgChoices& effectChoices();
const ZrArgChoices& toonStyleChoices();
const ZrArgChoices& flipChoices();
