// `tessel apply` on a batch of photos: the overlapped batch (decoding and encoding on workers
// while the render queue does the GPU work) against the same files edited one after another,
// load to save, on the render queue. Prints the speed-up of each batch over the serial run.
//
//     tessel_cli_bench [--files=N] [--width=W] [--height=H] [--benchmark_* flags]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/cli/CommandLine.h"
#include "engine/api/Engine.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"

namespace {

namespace fs = std::filesystem;

// main overwrites the sizes and the count from the flags before prepare() runs; gInputs and the
// rates in record() then rely on gFiles staying unchanged.
int gFiles = 8;
int gWidth = 4000;
int gHeight = 3000;
fs::path gFolder;
std::vector<std::string> gInputs;
// Seconds per batch of each case, for the speed-up lines.
std::map<std::string, double> gSeconds;

// The same edit as the one BM_SerialEdits pushes through the engine; change both together, or the
// speed-up compares different work.
const char* kFilter = "adjust:contrast=0.7,saturation=0.6";

// Smooth structure with grain, so that the codecs work as hard as on a photo.
cv::Mat photoLike(int width, int height, int seed) {
    // Integer division: 4000 x 3000 starts from 250 x 187 random pixels, stretched below to the
    // exact size asked for. Both sides must be at least 16, or there are no pixels to stretch.
    cv::Mat small(height / 16, width / 16, CV_8UC3);
    // A fixed seed gives photo i the same pixels in each run. The + 1 keeps seed 0 from setting
    // the state to 0, from which this generator would produce nothing but zeros.
    cv::theRNG().state = static_cast<uint64_t>(seed) + 1;
    cv::randu(small, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat image;
    cv::resize(small, image, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    // The matrix is unsigned, so negative samples of the zero-mean noise are clamped to 0: the
    // grain can brighten a pixel but not darken it.
    cv::Mat grain(height, width, CV_8UC3);
    cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(6));
    return image + grain;
}

void prepare() {
    // The GL context is made once per process; no case should pay for it.
    if (gpu::installHeadlessRenderer()) RendererHolder::releaseRenderer();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/tessel-cli-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    gFolder = pattern;
    for (int i = 0; i < gFiles; ++i) {
        std::string path = (gFolder / ("photo" + std::to_string(i) + ".jpg")).string();
        cv::imwrite(path, photoLike(gWidth, gHeight, i));
        gInputs.push_back(path);
    }
}

// Takes the total over all iterations: 2 batches of 8 files in 6 s are stored as 3 s per batch and
// reported as 2.67 files per second.
void record(benchmark::State& state, const std::string& name, double seconds) {
    gSeconds[name] = seconds / static_cast<double>(state.iterations());
    state.counters["files_per_s"] = benchmark::Counter(
        static_cast<double>(gFiles) * static_cast<double>(state.iterations()) / seconds);
}

void BM_SerialEdits(benchmark::State& state) {
    fs::path out = gFolder / "serial";
    fs::create_directories(out);
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        gpu::Renderer* renderer = gpu::installHeadlessRenderer();
        if (!renderer) {
            state.SkipWithError("no GPU context");
            return;
        }
        for (const std::string& input : gInputs) {
            bool saved = zr::renderQueue().sync([&] {
                Engine engine{renderer};
                if (!engine.loadImage(input)) return false;
                engine.push("adjust", {{"contrast", 0.7}, {"saturation", 0.6}});
                engine.render();
                return engine.saveImage({(out / fs::path(input).filename()).string()}).saved;
            });
            if (!saved) state.SkipWithError("an edit failed");
        }
        RendererHolder::releaseRenderer();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, "serial", seconds);
}

void BM_Batch(benchmark::State& state) {
    int jobs = static_cast<int>(state.range(0));
    fs::path out = gFolder / ("batch" + std::to_string(jobs));
    std::vector<std::string> args{"apply"};
    args.insert(args.end(), gInputs.begin(), gInputs.end());
    args.insert(args.end(), {"--out-dir", out.string(), "--jobs", std::to_string(jobs),
                             "--filter", kFilter});
    double seconds = 0;
    for (auto _ : state) {
        std::ostringstream sink;
        auto start = std::chrono::steady_clock::now();
        int status = cli::runCommandLine(args, {sink, sink, false});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != cli::kExitOk) state.SkipWithError(sink.str().c_str());
    }
    record(state, "jobs " + std::to_string(jobs), seconds);
}

// Real time is reported because the work runs on other threads, whose CPU time the calling
// thread's clock would miss.
BENCHMARK(BM_SerialEdits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Batch)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The name includes the equals sign: "--files=12" matches "--files=" and atoi reads the "12" after
// its 8 characters. Text that is no number gives 0.
bool readFlag(const char* arg, const char* name, int& value) {
    size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) return false;
    value = std::atoi(arg + length);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The bench's own flags are taken out here, so that the benchmark library sees just the
    // program name and the flags meant for it.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i)
        if (!readFlag(argv[i], "--files=", gFiles) && !readFlag(argv[i], "--width=", gWidth) &&
            !readFlag(argv[i], "--height=", gHeight))
            rest.push_back(argv[i]);
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    std::printf("%d photos of %d x %d, filter %s\n", gFiles, gWidth, gHeight, kFilter);
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    // There is no serial time if a benchmark filter left that case out, and then no ratio is
    // printed. With 6 s serial and 2 s for a batch the line says 3.00 x.
    auto serial = gSeconds.find("serial");
    if (serial != gSeconds.end())
        for (const auto& [name, seconds] : gSeconds)
            if (name != "serial")
                std::printf("batch with %s: %.2f x the speed of the serial edits\n", name.c_str(),
                            serial->second / seconds);
    std::error_code ignored;
    fs::remove_all(gFolder, ignored);
    benchmark::Shutdown();
    return 0;
}
