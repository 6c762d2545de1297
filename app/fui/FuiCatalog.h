#pragma once

// The eleven tools in menu order, left to right, as data: each entry says what the user sees,
// which filter it pushes, which of the filter's arguments each control edits and when it
// pushes. Defaults, ranges and neutral values are the filter's own declarations.
//
// A new slider for adjustments is one more control in the adjustments entry (after the filter
// has declared its argument).

#include <memory>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QString>

#include "app/fui/FuiFilter.h"
#include "app/fui/FuiTypes.h"

// The entries in menu order, their texts in the current language.
std::vector<FuiToolEntry> fuiCatalogEntries();
// The entry of the tool that pushes that filter; an empty entry when none does.
FuiToolEntry fuiCatalogEntry(const std::string& filterName);
// The single key that opens (and closes) the tool of that filter; empty for none. S, Space, the
// digits and + and - belong to the preview and the top bar.
QKeySequence fuiToolShortcut(const std::string& filterName);
// What a tool's icon says when pointed at: its title and its key, "Crop (C)".
QString fuiToolTip(const FuiToolEntry& entry);
// One tool per entry, each with the behaviour its filter needs beyond the protocol.
std::vector<std::unique_ptr<FuiFilter>> makeFuiCatalog();
