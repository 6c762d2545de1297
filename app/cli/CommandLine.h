#pragma once

// The `tessel` command line: apply, info, filters, looks and effects. `tessel --help` and
// `tessel SUBCOMMAND --help` document every option.
//
// Exit status: 0 when everything succeeded, 1 when a file failed, 2 for a usage error.

#include <ostream>
#include <string>
#include <vector>

// The program's entry for every subcommand except `view` (the application).
int runCommandLine(int argc, char** argv);

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Where the command line writes. The progress bar is drawn only when err is a terminal.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;
};

// args: the arguments after the program name.
int runCommandLine(const std::vector<std::string>& args, const Console& console);

}  // namespace cli
