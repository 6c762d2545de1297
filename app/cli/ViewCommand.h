#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"

namespace cli {

struct ViewOptions {
    std::string file;
    std::optional<std::string> recipe;
    std::vector<std::string> filters;  // NAME:ARG=VALUE,... in the order given
};

// `tessel view`: checks the recipe and the filters (usage errors), then opens the editing screen
// on the file with the recipe's filters first and the --filter flags after them.
int runView(const ViewOptions& options, const Console& console, const Viewer& viewer);

// Whether the first argument of `tessel ARGUMENT ...` names a photo rather than a subcommand:
// a file that exists, or a name that looks like a path or a file name (it holds a slash or a
// dot), so that a missing photo gets the editor's reason and a mistyped subcommand its own.
bool namesAPhoto(const std::string& argument);

}  // namespace cli
