#pragma once

// Where `tessel apply` writes each result, decided before any file is touched, so that a batch
// never overwrites one of its own inputs and never writes two results to one name.

#include <optional>
#include <string>
#include <vector>

namespace cli {

struct OutputRequest {
    std::vector<std::string> inputs;
    std::optional<std::string> output;  // -o: exactly one input
    std::optional<std::string> outDir;  // --out-dir: results named after the input stems
    std::optional<std::string> format;  // one of formatChoices(); only with --out-dir
};

struct OutputPlan {
    std::vector<std::string> outputs;  // one per input, same order
    std::string error;                 // empty when the plan holds
    bool ok() const { return error.empty(); }
};

// The values --format takes: each written format's first extension without its dot ("jpg",
// "png", "heic"), from the engine's format table.
std::vector<std::string> formatChoices();

// The extension a result gets in --out-dir when no --format is given: the input's own when the
// encoders write it (matched without regard to case, written in lower case), else ".jpg".
std::string defaultExtensionFor(const std::string& input);

// Resolves and checks the outputs: an output must not be an input (the same path, or the same
// file by device and inode, as a hard link or a symbolic link would make it), and two inputs
// must not map to the same output.
OutputPlan planOutputs(const OutputRequest& request);

}  // namespace cli
