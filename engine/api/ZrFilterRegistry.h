#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/core/IZrFilter.h"

using ZrFilterFactory = std::function<ZrFilterPtr()>;
using ZrFilterRegistry = std::map<std::string, ZrFilterFactory>;

// The fixed registry of filter names, built once on first use and never changed.
const ZrFilterRegistry& filterRegistry();

// A new filter for the exact (case-sensitive) name with default arguments, or nullptr.
ZrFilterPtr createFilter(const std::string& name);
