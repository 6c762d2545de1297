#include "app/cli/ViewCommand.h"

#include <filesystem>

#include "app/cli/ApplyCommand.h"

namespace cli {

int runView(const ViewOptions& options, const Console& console, const Viewer& viewer) {
    ViewRequest request{options.file, {}};
    if (!collectSteps(options.recipe, options.filters, console, request.filters)) return kExitUsage;
    if (!viewer) {
        console.err << "tessel: this build has no user interface; `view` is not available\n";
        return kExitUsage;
    }
    return viewer(request);
}

bool namesAPhoto(const std::string& argument) {
    if (argument.empty() || argument.front() == '-') return false;
    std::error_code ignored;
    if (std::filesystem::exists(argument, ignored)) return true;
    // "shot.jpg" passes by its dot although absent; "aply" does not.
    return argument.find_first_of("/.") != std::string::npos;
}

}  // namespace cli
