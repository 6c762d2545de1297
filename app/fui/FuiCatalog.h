#pragma once

// The eleven tools in menu order, left to right.

#include <memory>
#include <vector>

#include "app/fui/FuiFilter.h"

std::vector<std::unique_ptr<FuiFilter>> makeFuiCatalog();
