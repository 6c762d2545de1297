#pragma once

// The `tessel` command line: view, apply, info, filters, looks and effects. `tessel --help` and
// `tessel SUBCOMMAND --help` document every option. `tessel FILE` is `tessel view FILE`.
//
// Exit status: 0 when everything succeeded, 1 when a file failed, 2 for a usage error.

#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/api/ZrRecipe.h"

namespace cli {

// What `tessel view` opens: the photo, and the filters of the recipe and of the --filter flags
// in that order, already checked.
struct ViewRequest {
    std::string path;
    std::vector<ZrRecipeStep> filters;
};

// Opens the editing screen on the photo and returns the program's exit status. The command line itself has no
// window; builds with the user interface give it one, and without it `view` is refused.
using Viewer = std::function<int(const ViewRequest&)>;

}  // namespace cli

// The program's entry: parses the arguments and runs the subcommand.
int runCommandLine(int argc, char** argv, const cli::Viewer& viewer = {});

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Where the command line writes. The progress bar is drawn only when err is a terminal.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;
    // Where `--files-from -` reads.
    std::istream& in = std::cin;
};

// args: the arguments after the program name.
int runCommandLine(const std::vector<std::string>& args, const Console& console,
                   const Viewer& viewer = {});

}  // namespace cli
