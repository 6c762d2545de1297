#pragma once

// The engine's tables as `tessel filters`, `tessel looks` and `tessel effects` print them: an
// aligned text table, or with json a JSON list of objects.

#include "app/cli/CommandLine.h"

namespace cli {

// Every registry name with its declared arguments (name, int or float, default).
int runFilters(bool json, const Console& console);
// The look table: id, name, the look tool's name, kind (curves or cube), strength.
int runLooks(bool json, const Console& console);
// The effect table: id, the effects tool's name (or "(internal)" for an entry the tool does not
// offer), program, internal or external (and whether the pass reads a blurred
// copy), noise texture, parameter.
int runEffects(bool json, const Console& console);

}  // namespace cli
