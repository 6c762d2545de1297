#include "app/cli/ApplyCommand.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>

#include "app/cli/ArgumentFiles.h"
#include "app/cli/BatchApply.h"
#include "app/cli/BatchProcesses.h"
#include "app/cli/BatchWorker.h"
#include "app/cli/OutputPlan.h"
#include "app/cli/ProcessEnd.h"
#include "app/cli/Progress.h"
#include "app/cli/RasterThreads.h"
#include "app/cli/SaveInterrupts.h"
#include "app/cli/UsableCores.h"
#include "base/ZrMemory.h"
#include "engine/api/ZrRecipe.h"
#include "gpu/HeadlessQueue.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"

namespace cli {
namespace {

constexpr int kMaxDefaultJobs = 4;
// A batch of 20 photos of 12 MP with 15 processors on llvmpipe: one render queue 3.5 s, two
// (one on each display, each with its own rasteriser) 2.8 to 3.0 s, four 2.8 to 3.1 s with
// half as much memory again. Below 4 processors the one rasteriser already fills them.
constexpr int kDefaultRenderQueues = 2;
constexpr int kProcessorsForMoreQueues = 4;

// The lines of a report under the name of its file.
std::string indented(const std::string& text) {
    std::string result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        result += "  " + text.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return result;
}

}  // namespace

bool collectSteps(const std::optional<std::string>& recipe, const std::vector<std::string>& filters,
                  const Console& console, std::vector<ZrRecipeStep>& steps) {
    if (recipe) {
        std::string text;
        std::string error;
        if (!readRecipeFile(*recipe, text, error)) {
            console.err << "tessel: recipe " << *recipe << ": " << error << '\n';
            return false;
        }
        ZrRecipeParse parsed = parseRecipe(text);
        if (parsed.ok()) parsed.error = resolveRecipeSteps(parsed.steps);
        if (!parsed.ok()) {
            console.err << "tessel: recipe " << *recipe << ": " << parsed.error << '\n';
            return false;
        }
        steps = std::move(parsed.steps);
    }
    for (const std::string& flag : filters) {
        ZrRecipeParse parsed = parseFilterFlag(flag);
        if (parsed.ok()) parsed.error = resolveRecipeStep(parsed.steps.front());
        if (!parsed.ok()) {
            console.err << "tessel: --filter " << flag << ": " << parsed.error << '\n';
            return false;
        }
        steps.push_back(std::move(parsed.steps.front()));
    }
    return true;
}

namespace {

// The renderer's GL objects go before the command returns, while the context still exists,
// unless the process ends right after the command and takes them with it.
class RendererRelease {
public:
    RendererRelease() = default;
    ~RendererRelease() {
        if (!teardownLeftToProcessEnd()) RendererHolder::releaseRenderer();
    }
    RendererRelease(const RendererRelease&) = delete;
    RendererRelease& operator=(const RendererRelease&) = delete;
};

}  // namespace

bool parseShard(const std::string& text, Shard& shard) {
    size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    auto number = [](std::string_view digits, uint64_t& value) {
        if (digits.empty() || digits.size() > 9) return false;
        const char* end = digits.data() + digits.size();
        auto [stop, status] = std::from_chars(digits.data(), end, value);
        return status == std::errc() && stop == end;
    };
    std::string_view all(text);
    return number(all.substr(0, slash), shard.index) && number(all.substr(slash + 1), shard.count) &&
           shard.count > 0 && shard.index < shard.count;
}

bool inShard(const std::string& path, const Shard& shard) {
    // FNV-1a: fixed, documented and the same on every machine and build.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : path) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash % shard.count == shard.index;
}

int defaultJobs() {
    int cores = processUsableCores();
    return std::clamp(cores, 1, kMaxDefaultJobs);
}

size_t renderQueueCount(std::optional<int> asked, bool rendersNothing, size_t files, int cores) {
    if (rendersNothing) return 1;
    const int queues = asked ? *asked : cores >= kProcessorsForMoreQueues ? kDefaultRenderQueues : 1;
    return std::clamp<size_t>(static_cast<size_t>(queues), 1, std::max<size_t>(files, 1));
}

int runApply(const ApplyOptions& options, const Console& console) {
    BatchSettings settings;
    settings.verify = options.verify;
    settings.jobs = options.jobs;
    settings.maxSide = options.maxSide;
    settings.encode.jpegQuality = options.quality;
    settings.encode.longestSide = options.longestSide;
    settings.encode.toSrgb = options.toSrgb;
    settings.encode.heicQuality = options.heicQuality.value_or(0);
    settings.encode.jpegChroma = options.chroma == "444" ? ZrChroma::full444 : ZrChroma::subsampled420;
    if (!collectSteps(options.recipe, options.filters, console, settings.steps)) return kExitUsage;

    std::vector<std::string> inputs = options.inputs;
    if (options.filesFrom) {
        FileList list;
        std::string error;
        if (!readFileList(*options.filesFrom, console.in, inputs, list, error)) {
            console.err << "tessel: --files-from " << *options.filesFrom << ": " << error << '\n';
            return kExitUsage;
        }
        if (list.repeated > 0)
            console.err << "tessel: --files-from " << *options.filesFrom << ": " << list.repeated
                        << (list.repeated == 1 ? " line repeats" : " lines repeat")
                        << " a path given before; each path is taken once\n";
        inputs.insert(inputs.end(), std::make_move_iterator(list.paths.begin()),
                      std::make_move_iterator(list.paths.end()));
    }
    if (inputs.empty()) {
        console.err << "tessel: no inputs: give photos, or --files-from with a list of them\n";
        return kExitUsage;
    }
    Shard shard;
    if (options.shard && !parseShard(*options.shard, shard)) {
        console.err << "tessel: --shard " << *options.shard
                    << ": expected K/N with 0 <= K < N (for example 0/4 to 3/4)\n";
        return kExitUsage;
    }

    std::optional<ZrEditOrigin> origin;
    if (options.recordOriginal) {
        if (inputs.size() != 1) {
            console.err << "tessel: --record-original names the original of one result: give exactly one input\n";
            return kExitUsage;
        }
        const std::string& sha256 = options.originalSha256.value_or("");
        if (sha256.size() != 64 || sha256.find_first_not_of("0123456789abcdef") != std::string::npos) {
            console.err << "tessel: --original-sha256 " << sha256 << ": expected 64 lower-case hex digits\n";
            return kExitUsage;
        }
        origin = ZrEditOrigin{*options.recordOriginal, sha256};
    }

    // The plan covers every input, so that two results with one name are refused whichever
    // shards they fall in.
    OutputPlan plan = planOutputs({inputs, options.output, options.outDir, options.format});
    if (!plan.ok()) {
        console.err << "tessel: " << plan.error << '\n';
        return kExitUsage;
    }
    std::vector<BatchFile> files;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inShard(inputs[i], shard)) files.push_back({inputs[i], plan.outputs[i], origin});
    if (files.empty()) {
        console.err << "tessel: shard " << *options.shard << " holds none of the " << inputs.size()
                    << (inputs.size() == 1 ? " input\n" : " inputs\n");
        return kExitOk;
    }
    if (options.outDir) {
        std::error_code error;
        std::filesystem::create_directories(*options.outDir, error);
        if (error) {
            console.err << "tessel: cannot create " << *options.outDir << ": " << error.message()
                        << '\n';
            return kExitFailed;
        }
    }

    // Before any thread reads the environment and before the GPU context is made.
    rasteriseSmallWorkInDrawingThread(files, settings.maxSide);
    // Before any thread of the batch exists: they all inherit the blocked signals.
    std::vector<std::string> outputs;
    for (const BatchFile& file : files) outputs.push_back(file.output);
    SaveInterrupts interrupts(outputFolders(outputs));
    if (interrupts.staleRemoved() > 0)
        console.err << "tessel: removed " << interrupts.staleRemoved()
                    << (interrupts.staleRemoved() == 1 ? " temporary file" : " temporary files")
                    << " that an interrupted run left beside the outputs\n";

    // A batch makes and frees photo-sized buffers one file after another.
    zr::retainLargeBuffers();

    // Each renderer is made on its queue while the first photos decode; the reason there is
    // none is logged by the GPU layer.
    RendererRelease releaseAtEnd;
    // A batch that renders spreads over worker processes when this is the program itself;
    // each has a render queue of its own, so the queues asked for are workers there.
    const int cores = processUsableCores();
    WorkerPlan workerPlan{batchWorkerProgram(), std::clamp<size_t>(options.renderQueues.value_or(cores), 1, files.size()),
                          0, {}};
    const bool inProcesses = !workerPlan.program.empty() && !settings.steps.empty() && workerPlan.workers > 1;
    // Where the memory budget binds, the files admitted decide how many workers are at work;
    // where it does not, no more workers start than go over the files in as few rounds. A worker
    // with one processor of its own rasterises in its render thread (0): a thread of its own
    // only hands the work over (3 % slower on 2 processors, 50 MB more each). Where the workers
    // leave processors over, each gets twice its share of them, since its rasteriser idles while
    // it decodes and encodes (seven workers on 15 processors: 4 threads each 11 % faster than 2,
    // 8 no faster than 4).
    size_t atWork = 1;
    if (inProcesses) {
        atWork = workersWithinBudget(files, settings.maxSide, workerPlan.workers);
        if (atWork == workerPlan.workers) workerPlan.workers = atWork = workersForEvenRounds(files.size(), atWork);
    }
    workerPlan.rasterThreads = static_cast<size_t>(cores) > atWork ? 2 * cores / static_cast<int>(atWork) : 0;
    for (const std::string& folder : outputFolders(outputs)) workerPlan.outputFolders.push_back(folder);
    // The first lane is the process's render queue, on the surfaceless display; the others
    // alternate between the two displays.
    std::vector<RenderLane> lanes;
    if (!inProcesses) lanes.push_back({&zr::renderQueue(), [] { return gpu::installHeadlessRenderer(); }});
    std::vector<std::unique_ptr<gpu::HeadlessQueue>> moreQueues;
    const size_t queueCount =
        inProcesses ? 0 : renderQueueCount(options.renderQueues, settings.steps.empty(), files.size(), cores);
    for (size_t i = 1; i < queueCount; ++i) {
        const auto display = i % 2 == 1 ? gpu::EglContext::Display::softwareDevice
                                         : gpu::EglContext::Display::surfaceless;
        auto& queue = moreQueues.emplace_back(
            std::make_unique<gpu::HeadlessQueue>("render " + std::to_string(i + 1), display));
        lanes.push_back({&queue->queue(), [lane = queue.get()] { return lane->renderer(); }});
    }

    size_t failed = 0;
    {
        Progress progress(console.err, console.errIsTerminal, files.size());
        auto fileDone = [&](size_t index, const FileOutcome& outcome) {
            const std::string input = displayPath(files[index].input);
            for (const std::string& message : outcome.messages)
                progress.line("tessel: " + input + ": " + withoutLogLevel(message));
            if (!outcome.report.empty())
                progress.write(console.out,
                               displayPath(files[index].output) + ":\n" + indented(outcome.report));
            if (!outcome.ok) progress.line("tessel: " + input + ": " + outcome.reason);
            progress.advance(input);
        };
        auto strayLine = [&](const std::string& line) {
            progress.line("tessel: " + withoutLogLevel(line));
        };
        for (const FileOutcome& outcome :
             inProcesses ? runBatchInProcesses(files, settings, workerPlan, fileDone, strayLine)
                         : runBatch(files, settings, lanes, fileDone, strayLine))
            if (!outcome.ok) ++failed;
    }
    // Their contexts and textures go with the process, as the render queue's do.
    if (teardownLeftToProcessEnd())
        for (std::unique_ptr<gpu::HeadlessQueue>& queue : moreQueues) (void)queue.release();
    if (files.size() > 1 || failed > 0)
        console.err << "tessel: " << files.size() - failed << " of " << files.size()
                    << (files.size() == 1 ? " file" : " files") << " written\n";
    return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace cli
