#pragma once

// The batch behind `tessel apply`: every input is loaded, filtered, rendered and saved with an
// engine of its own, and neighbouring files overlap. Decoding and encoding run on a pool of
// workers while the render lanes do the GPU work, each lane one file after another:
//
//   worker:        loadImage                       encode of the Taken save (+ save check)
//   render lane:   makeRenderer  push..., render, saveImage (Taken: the output into memory)
//
// A loaded file goes to the lane with the fewest files waiting; without filters the worker that
// decoded it saves it at once. Each lane's renderer is made
// first on its queue while the first files decode, so that the GPU context's start-up overlaps
// the decoding instead of preceding it.
//
// A file without filters, and a lone file with them, is not decoded whole: the worker starts
// its decoding thread (Engine::loadImageStreamed), and the encoder, or the lane's upload into
// the source texture, takes the photo band by band as it is decoded.
//
// Only a bounded number of files is in flight at once (each holds at most one full-size
// buffer), and they are admitted against one memory budget (kBatchMemoryBudget), so memory
// stays bounded however long the batch is and however large its files.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/ZrRecipe.h"
#include "engine/io/ZrEditRecord.h"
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
    // The original the result records itself an edit of, as the editor's saves do; none
    // records nothing.
    std::optional<ZrEditOrigin> origin = std::nullopt;
};

// Where files render: a serial queue whose thread has the GPU context current, and what makes
// the renderer the lane's files draw with, or nothing (each file sent there then fails). Called
// once, on the lane's queue, before any file renders there, and only when there are filters;
// the lines it logs go out as they are, not under a file.
struct RenderLane {
    zr::SerialQueue* queue = nullptr;
    std::function<gpu::Renderer*()> makeRenderer;
};

struct BatchSettings {
    std::vector<ZrRecipeStep> steps;
    bool verify = false;
    int jobs = 1;
    // The editing size cap of the load.
    int maxSide = 8192;
    ZrEncodeOptions encode;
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

// Runs the batch on the lanes (at least one); returns one outcome per file, in input order.
// Engine log lines are routed to the files they came from for the duration of the batch.
std::vector<FileOutcome> runBatch(const std::vector<BatchFile>& files,
                                  const BatchSettings& settings, const std::vector<RenderLane>& lanes,
                                  const FileDone& fileDone, const StrayLine& strayLine);

// The memory the files of a batch may hold together while they load, render and save, as
// zrLoadMemoryBytes counts it: the one-file decode limit, so that a batch of large files takes
// no more than one of them may (twelve-megapixel photos take about 100 MB each, so ten of
// them still overlap).
inline constexpr uint64_t kBatchMemoryBudget = kZrMaxDecodeBytes;

// How many files may be in flight for a number of workers and lanes: one per worker, and per
// lane one rendering and one waiting for the GPU.
inline size_t filesInFlight(int jobs, size_t lanes) { return static_cast<size_t>(jobs) + 2 * lanes; }

}  // namespace cli
