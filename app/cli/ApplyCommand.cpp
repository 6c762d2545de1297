#include "app/cli/ApplyCommand.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/cli/BatchApply.h"
#include "app/cli/OutputPlan.h"
#include "app/cli/Progress.h"
#include "base/ZrMemory.h"
#include "engine/api/ZrRecipe.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"

namespace cli {
namespace {

// A recipe is a short list of filters; a file far larger than that is not one.
constexpr size_t kMaxRecipeFileBytes = 1 << 20;
constexpr int kMaxDefaultJobs = 4;

bool readRecipeFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open the file";
        return false;
    }
    text.assign(kMaxRecipeFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        error = "cannot read the file";
        return false;
    }
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxRecipeFileBytes) {
        error = "larger than " + std::to_string(kMaxRecipeFileBytes) + " bytes";
        return false;
    }
    return true;
}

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
        if (parsed.ok()) parsed.error = checkRecipeSteps(parsed.steps);
        if (!parsed.ok()) {
            console.err << "tessel: recipe " << *recipe << ": " << parsed.error << '\n';
            return false;
        }
        steps = std::move(parsed.steps);
    }
    for (const std::string& flag : filters) {
        ZrRecipeParse parsed = parseFilterFlag(flag);
        if (parsed.ok()) parsed.error = checkRecipeStep(parsed.steps.front());
        if (!parsed.ok()) {
            console.err << "tessel: --filter " << flag << ": " << parsed.error << '\n';
            return false;
        }
        steps.push_back(std::move(parsed.steps.front()));
    }
    return true;
}

namespace {

// The renderer's GL objects go before the process ends, while the context still exists.
class RendererRelease {
public:
    RendererRelease() = default;
    ~RendererRelease() { RendererHolder::releaseRenderer(); }
    RendererRelease(const RendererRelease&) = delete;
    RendererRelease& operator=(const RendererRelease&) = delete;
};

}  // namespace

int defaultJobs() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxDefaultJobs);
}

int runApply(const ApplyOptions& options, const Console& console) {
    BatchSettings settings;
    settings.verify = options.verify;
    settings.jobs = options.jobs;
    settings.encode.jpegQuality = options.quality;
    settings.encode.jpegChroma = options.chroma == "444" ? ZrChroma::full444 : ZrChroma::subsampled420;
    if (!collectSteps(options.recipe, options.filters, console, settings.steps)) return kExitUsage;

    OutputPlan plan = planOutputs(
        {options.inputs, options.output, options.outDir, options.format});
    if (!plan.ok()) {
        console.err << "tessel: " << plan.error << '\n';
        return kExitUsage;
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

    // A batch makes and frees photo-sized buffers one file after another.
    zr::retainLargeBuffers();

    // The reason is logged by the GPU layer.
    gpu::Renderer* renderer = gpu::installHeadlessRenderer();
    if (!renderer) {
        console.err << "tessel: cannot render without a GPU context\n";
        return kExitFailed;
    }
    RendererRelease releaseAtEnd;
    settings.renderer = renderer;

    std::vector<BatchFile> files;
    for (size_t i = 0; i < options.inputs.size(); ++i)
        files.push_back({options.inputs[i], plan.outputs[i]});

    size_t failed = 0;
    {
        Progress progress(console.err, console.errIsTerminal, files.size());
        auto fileDone = [&](size_t index, const FileOutcome& outcome) {
            const std::string& input = files[index].input;
            for (const std::string& message : outcome.messages)
                progress.line("tessel: " + input + ": " + message);
            if (!outcome.report.empty())
                progress.write(console.out, files[index].output + ":\n" + indented(outcome.report));
            if (!outcome.ok) progress.line("tessel: " + input + ": " + outcome.reason);
            progress.advance(input);
        };
        auto strayLine = [&](const std::string& line) { progress.line("tessel: " + line); };
        for (const FileOutcome& outcome :
             runBatch(files, settings, zr::renderQueue(), fileDone, strayLine))
            if (!outcome.ok) ++failed;
    }
    if (files.size() > 1 || failed > 0)
        console.err << "tessel: " << files.size() - failed << " of " << files.size()
                    << (files.size() == 1 ? " file" : " files") << " written\n";
    return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace cli
