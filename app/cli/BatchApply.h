#pragma once

// The batch behind `tessel apply`: every input is loaded, filtered, rendered and saved with an
// engine of its own, and neighbouring files overlap. Decoding and encoding run on a pool of
// workers while the render queue does the GPU work of one file after another:
//
//   worker:        loadImage                       writeOutput (+ save check)
//   render queue:  makeRenderer  push..., render, readBackOutput
//
// The renderer is made first on the render queue while the first files decode, so that the
// GPU context's start-up overlaps the decoding instead of preceding it.
//
// Only a bounded number of files is in flight at once (each holds at most one full-size
// buffer), so memory stays bounded however long the batch is.

#include <functional>
#include <string>
#include <vector>

#include "engine/api/ZrRecipe.h"
#include "engine/io/ZrImageIO.h"

namespace zr {
class SerialQueue;
}

namespace gpu {
class Renderer;
}

namespace cli {

struct BatchFile {
    std::string input;
    std::string output;
};

struct BatchSettings {
    std::vector<ZrRecipeStep> steps;
    bool verify = false;
    int jobs = 1;
    // The editing size cap of the load.
    int maxSide = 8192;
    ZrEncodeOptions encode;
    // Makes what every file's engine draws with, or nothing (each file then fails). Called once,
    // on the render queue, before any file renders, and only when there are filters; the lines
    // it logs go out as they are, not under a file.
    std::function<gpu::Renderer*()> makeRenderer;
};

struct FileOutcome {
    bool ok = false;
    // Why the file failed, for its one failure line.
    std::string reason;
    // The save check's report with --verify.
    std::string report;
    // Engine log lines that came up while this file was worked on.
    std::vector<std::string> messages;
};

// Called once per file, from any thread, as soon as the file is done.
using FileDone = std::function<void(size_t index, const FileOutcome& outcome)>;
// Engine log lines that belong to no file.
using StrayLine = std::function<void(const std::string& line)>;

// Runs the batch on renderQueue; returns one outcome per file, in input order. Engine log lines are routed to the files they came from for the
// duration of the batch.
std::vector<FileOutcome> runBatch(const std::vector<BatchFile>& files,
                                  const BatchSettings& settings, zr::SerialQueue& renderQueue,
                                  const FileDone& fileDone, const StrayLine& strayLine);

// How many files may be in flight for a number of workers: one per worker, one rendering and
// one waiting for the GPU.
inline size_t filesInFlight(int jobs) { return static_cast<size_t>(jobs) + 2; }

}  // namespace cli
