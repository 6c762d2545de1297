#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "engine/api/ZrRecipe.h"

namespace cli {

struct ApplyOptions {
    std::vector<std::string> inputs;
    std::optional<std::string> output;
    std::optional<std::string> outDir;
    std::optional<std::string> format;
    std::optional<std::string> recipe;
    std::vector<std::string> filters;  // NAME:ARG=VALUE,... in the order given
    bool verify = false;
    int jobs = 1;
    int quality = 90;             // JPEG results
    std::string chroma = "420";   // JPEG results: "420" or "444"
};

// The steps of the recipe, then of the --filter flags, each checked; false after one usage line.
bool collectSteps(const std::optional<std::string>& recipe, const std::vector<std::string>& filters,
                  const Console& console, std::vector<ZrRecipeStep>& steps);

// The default number of decode and encode workers.
int defaultJobs();

// `tessel apply`: checks the filters, the recipe and the outputs before any file is touched
// (usage errors), then runs the batch. The recipe's filters come first, then the --filter flags.
int runApply(const ApplyOptions& options, const Console& console);

}  // namespace cli
