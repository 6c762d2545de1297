#pragma once

#include <cstdint>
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
    // Render queues, each with a GPU context of its own, that render files at the same time;
    // none given: chosen from the processors and the number of files.
    std::optional<int> renderQueues;
    // The editing size cap: a photo with a longer side is reduced to it.
    int maxSide = 8192;
    int quality = 90;             // JPEG results
    std::optional<int> heicQuality;  // HEIC results; none: the encoder's own default
    // The results' longer side: a larger result is reduced to it as it is written; 0 keeps it.
    int longestSide = 0;
    bool toSrgb = false;  // the results' colours converted to sRGB and tagged so
    // With exactly one input: the result records itself an edit of this original (its path
    // relative to the library folder, and the SHA-256 of its bytes in lower-case hex).
    std::optional<std::string> recordOriginal;
    std::optional<std::string> originalSha256;
    std::string chroma = "420";   // JPEG results: "420" or "444"
    // A file of input paths, one a line, or "-" for standard input; added after inputs.
    std::optional<std::string> filesFrom;
    // "K/N": only the inputs of shard K (0 to N-1) of a stable split into N by path.
    std::optional<std::string> shard;
};

// The steps of the recipe, then of the --filter flags, each checked; false after one usage line.
bool collectSteps(const std::optional<std::string>& recipe, const std::vector<std::string>& filters,
                  const Console& console, std::vector<ZrRecipeStep>& steps);

struct Shard {
    uint64_t index = 0;
    uint64_t count = 1;
};

// Reads "K/N" with 0 <= K < N; false for anything else.
bool parseShard(const std::string& text, Shard& shard);

// Whether the path falls in the shard: a hash of the path's bytes, so every machine given the
// same list of paths splits it the same way, and each path lands in exactly one shard.
bool inShard(const std::string& path, const Shard& shard);

// The default number of decode and encode workers.
int defaultJobs();

// How many render queues a batch uses: the number asked for, else one per few of the cores
// (processUsableCores); never more than there are files, and one when nothing is rendered.
size_t renderQueueCount(std::optional<int> asked, bool rendersNothing, size_t files, int cores);

// `tessel apply`: checks the filters, the recipe and the outputs before any file is touched
// (usage errors), then runs the batch. The recipe's filters come first, then the --filter flags.
int runApply(const ApplyOptions& options, const Console& console);

}  // namespace cli
