// The engine's side of bench/run: decode and encode, frames, saves, whole edits, the look
// thumbnails and the memory of a 48 MP edit, each a Google Benchmark case that reports its
// wall time and the process's peak resident memory ("peak_rss", bytes). bench/run runs one case
// per process, so the peak belongs to that case alone.
//
//     tessel_bench_suite --photos=DIR --scratch=DIR [--benchmark_* flags]
//     tessel_bench_suite --renderer          prints the GL renderer's name
//
// DIR holds the photos of tessel_make_photos: photo-12mp.{jpg,png,heic}, photo-24mp.*,
// photo-48mp.jpg. Engine work runs on the render queue, as in the application.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <opencv2/core.hpp>

#include "engine/api/Engine.h"
#include "base/ZrMemory.h"
#include "base/ZrLog.h"
#include "engine/filters/ZrLooks.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "gpu/GlRenderer.h"
#include "gpu/OffscreenLayer.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"

namespace {

std::string gPhotos = ".";
std::string gScratch = "/tmp";

// The preview the interactive frames are composed into: a laptop-sized window.
constexpr ZrSize kPreviewSize{1600, 1000};
// Look thumbnails: 72 points at a scale factor of 3.
constexpr int kLookSourceSide = 216;
constexpr int kLookThumbnails = 45;

std::string photo(const std::string& size, const std::string& extension) {
    return gPhotos + "/photo-" + size + "." + extension;
}

void reportPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss"] = double(usage.ru_maxrss) * 1024.0;
}

template <typename Fn>
auto onQueue(Fn&& fn) {
    return zr::renderQueue().sync(std::forward<Fn>(fn));
}

// The headless renderer every engine of the suite draws with.
gpu::Renderer* gRenderer = nullptr;

// The preview layer, released after the renderer at the end of main.
std::unique_ptr<gpu::OffscreenLayer> gLayer;

// The headless renderer, with an off-screen preview layer, made once for the process.
bool gpuReady() {
    static const bool ready = [] {
        gRenderer = gpu::installHeadlessRenderer();
        if (!gRenderer) return false;
        onQueue([] {
            auto* renderer = dynamic_cast<gpu::GlRenderer*>(gRenderer);
            if (!renderer) return;
            gLayer = std::make_unique<gpu::OffscreenLayer>(zr::renderQueue(), kPreviewSize);
            renderer->setLayer(gLayer.get());
        });
        return true;
    }();
    return ready;
}

struct Step {
    std::string filter;
    ZrFilterArgsMap args;
};

// An engine with a photo loaded, a stack pushed and one frame rendered, on the render queue.
bool openEdit(benchmark::State& state, Engine& engine, const std::string& path,
              const std::vector<Step>& steps) {
    if (!gpuReady()) {
        state.SkipWithError("no GPU context");
        return false;
    }
    // Engines are made before the first case starts the renderer.
    engine.setRenderer(gRenderer);
    bool ok = onQueue([&] {
        if (!engine.loadImage(path)) return false;
        for (const Step& step : steps)
            if (engine.push(step.filter, step.args) < 0) return false;
        engine.render();
        engine.finishRendering();
        return true;
    });
    if (!ok) state.SkipWithError(("cannot open the edit of " + path).c_str());
    return ok;
}

// Decoding: the file's bytes to the engine's buffer, without the size cap or orientation, with
// freed photo-sized buffers kept for the next file as `tessel apply` keeps them.
void decode(benchmark::State& state, std::string extension, std::string size) {
    zr::retainLargeBuffers();
    const std::string path = photo(size, extension);
    for (auto _ : state) {
        cv::Mat image;
        ZrMetadata metadata;
        if (!decodeImageFile(path, image, metadata)) {
            state.SkipWithError(("cannot decode " + path).c_str());
            break;
        }
        benchmark::DoNotOptimize(image.data);
    }
    reportPeak(state);
}

// Encoding a BGRA buffer that is already in memory, as a save does after its read-back.
void encode(benchmark::State& state, std::string extension, std::string size) {
    zr::retainLargeBuffers();
    ZrMetadata metadata;
    cv::Mat bgra;
    if (!loadOrientedImage(photo(size, "png"), metadata, bgra)) {
        state.SkipWithError("cannot load the source");
        return;
    }
    ZrMetadata none;
    const std::string target = gScratch + "/encoded." + extension;
    for (auto _ : state)
        if (!encodeImageFile(bgra, none, target)) {
            state.SkipWithError(("cannot encode " + target).c_str());
            break;
        }
    std::remove(target.c_str());
    reportPeak(state);
}

// One interactive frame: a slider moved on the top filter, the frame rendered and composed.
void sliderFrame(benchmark::State& state, std::string size) {
    Engine engine{gRenderer};
    if (!openEdit(state, engine, photo(size, "jpg"), {{"adjust", {{"contrast", 0.6}}}})) return;
    int frame = 0;
    for (auto _ : state) {
        double position = 0.3 + 0.4 * ((frame++ % 10) / 10.0);
        onQueue([&] {
            engine.setArgs({{"contrast", position}, {"saturation", 1.0 - position}});
            engine.render();
            engine.finishRendering();
        });
    }
    reportPeak(state);
}

// The floor of any frame on this renderer: one full-size copy pass from the source texture.
void copyPass(benchmark::State& state, std::string size) {
    Engine engine{gRenderer};
    if (!openEdit(state, engine, photo(size, "jpg"), {})) return;
    for (auto _ : state) {
        onQueue([&] {
            gpu::Renderer* renderer = gRenderer;
            renderer->setClearColor(gpu::Renderer::kOpaqueBlack);
            renderer->resetImageAspect();
            renderer->useProgram("blit", std::nullopt, false);
            renderer->bindTexture(gpu::Renderer::kSourceTexture, 0);
            ZrSize source = renderer->textureSize(gpu::Renderer::kSourceTexture);
            renderer->setSizeUniforms(source);
            renderer->renderToTexture(1, false);
            renderer->finish();
        });
    }
    reportPeak(state);
}

const std::vector<Step>& fullStack() {
    static const std::vector<Step> steps = {
        {"hdr", {{"macro", 0.5}, {"micro", 0.5}, {"top", 0.2}}},
        {"adjust", {{"contrast", 0.6}, {"exposure", 0.55}}},
        {"usm", {{"val", 0.5}}},
        {"vignette", {{"val", 0.5}}},
        {"lut", {{"id", double(lookTable().looks().front().id)}, {"val", 0.8}}},
    };
    return steps;
}

// A frame that renders every filter of a five-filter stack (as after an undo deep in the stack).
void fullStackFrame(benchmark::State& state, std::string size) {
    Engine engine{gRenderer};
    if (!openEdit(state, engine, photo(size, "jpg"), fullStack())) return;
    for (auto _ : state) {
        onQueue([&] {
            // A push and pop without a frame between them leave every filter stale.
            engine.push("null", {});
            engine.pop();
            engine.render();
            engine.finishRendering();
        });
    }
    reportPeak(state);
}

// Save of the rendered edit at full size: read-back, properties, JPEG encode, atomic write.
void saveFull(benchmark::State& state, std::string size) {
    Engine engine{gRenderer};
    if (!openEdit(state, engine, photo(size, "jpg"), fullStack())) return;
    const std::string target = gScratch + "/saved.jpg";
    for (auto _ : state)
        if (!onQueue([&] { return engine.saveImage({target}).saved; })) {
            state.SkipWithError("save failed");
            break;
        }
    std::remove(target.c_str());
    reportPeak(state);
}

// A whole edit from file to file, as `tessel apply` does for one photo.
void wholeEdit(benchmark::State& state, const std::string& input, const std::vector<Step>& steps,
               const std::string& output) {
    if (!gpuReady()) {
        state.SkipWithError("no GPU context");
        return;
    }
    for (auto _ : state) {
        bool ok = onQueue([&] {
            Engine engine{gRenderer};
            if (!engine.loadImage(input)) return false;
            for (const Step& step : steps)
                if (engine.push(step.filter, step.args) < 0) return false;
            engine.render();
            return engine.saveImage({output}).saved;
        });
        if (!ok) {
            state.SkipWithError(("edit failed on " + input).c_str());
            break;
        }
    }
    std::remove(output.c_str());
    reportPeak(state);
}

// The light edit of bench/run's whole-process row: unsharp mask, brightness/contrast, vignette,
// JPEG q90 (the encoder's default).
const std::vector<Step>& lightSteps() {
    static const std::vector<Step> steps = {
        {"usm", {{"stdev", 1.0}, {"val", 0.5}}},
        {"adjust", {{"contrast", 0.6}, {"exposure", 0.55}}},
        {"vignette", {{"val", 0.5}}},
    };
    return steps;
}

void lightEdit(benchmark::State& state, std::string size) {
    wholeEdit(state, photo(size, "jpg"), lightSteps(), gScratch + "/light.jpg");
}

// The HDR tone mapping at its default strength: a sigma = 80 px blur on a 4000 px side.
void hdrEdit(benchmark::State& state, std::string size) {
    wholeEdit(state, photo(size, "jpg"),
              {{"hdr", {{"macro", 0.5}, {"micro", 0.5}, {"top", 0.2}, {"stdev", 20.0}}}},
              gScratch + "/hdr.jpg");
}

// What the look tool does when it opens on a 12 MP edit: the small source, then every thumbnail.
void lookThumbnails(benchmark::State& state, std::string size) {
    Engine engine{gRenderer};
    if (!openEdit(state, engine, photo(size, "jpg"), {{"adjust", {{"contrast", 0.6}}}})) return;
    std::vector<int> ids;
    for (const ZrLook& look : lookTable().looks())
        if (int(ids.size()) < kLookThumbnails) ids.push_back(look.id);
    for (auto _ : state) {
        onQueue([&] { engine.refreshFilteredImageSource(kLookSourceSide); });
        for (int id : ids) {
            std::optional<ZrImage> thumbnail = engine.getFilteredImage(id);
            benchmark::DoNotOptimize(thumbnail);
        }
    }
    state.counters["thumbnails"] = double(ids.size());
    reportPeak(state);
}

// Peak memory of the light edit of a 48 MP photo (8000 x 6000, under the 8192 cap).
void memoryEdit(benchmark::State& state, std::string size) {
    wholeEdit(state, photo(size, "jpg"), lightSteps(), gScratch + "/memory.jpg");
}

// The resident size now, and the peak since the last reset, in bytes; the kernel's peak goes
// back to the current size when "5" is written to clear_refs.
long residentKilobytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long kilobytes = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0) kilobytes = std::strtol(line + length, nullptr, 10);
    std::fclose(status);
    return kilobytes;
}
bool resetPeak() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return false;
    const bool reset = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && reset;
}

// Where a one-shot apply's bytes go, as tessel apply runs it: the peak resident size of each
// stage over the photo's pixels (the load, whose decoding thread runs ahead; the upload, band by
// band as the photo decodes, and the render; the streamed save) and the floor, the GL context
// made, before the photo is read.
void memoryStages(benchmark::State& state, std::string size) {
    if (!gpuReady()) {
        state.SkipWithError("no GPU context");
        return;
    }
    const std::string output = gScratch + "/memory-stages.jpg";
    for (auto _ : state) {
        const double floor = residentKilobytes("VmRSS:") * 1024.0;
        Engine engine;
        std::vector<double> peaks;
        auto stage = [&peaks](auto&& work) {
            const bool reset = resetPeak();
            const bool done = work();
            peaks.push_back(reset ? residentKilobytes("VmHWM:") * 1024.0 : 0.0);
            return done;
        };
        if (!stage([&] { return engine.loadImageStreamed(photo(size, "jpg")); })) {
            state.SkipWithError("the photo did not load");
            break;
        }
        bool saved = onQueue([&] {
            engine.setRenderer(gRenderer);
            for (const Step& step : lightSteps())
                if (engine.push(step.filter, step.args) < 0) return false;
            return stage([&] {
                engine.renderOnce();
                return true;
            }) && stage([&] { return engine.saveImage({output, {}, ZrSaveOutput::Streamed}).saved; });
        });
        if (!saved || peaks.size() != 3) {
            state.SkipWithError("the edit failed");
            break;
        }
        const ZrSize size = engine.getLastOutputSize();
        const double count = double(size.width) * size.height;
        state.counters["floor_mb"] = floor / (1 << 20);
        state.counters["decode_b_px"] = peaks[0] / count;
        state.counters["render_b_px"] = peaks[1] / count;
        state.counters["save_b_px"] = peaks[2] / count;
    }
    // No peak_rss: the resets leave the kernel's peak that of the last stage alone.
    std::remove(output.c_str());
}

void registerCases() {
    using Case = void (*)(benchmark::State&, std::string);
    auto add = [](const std::string& name, Case fn, std::string size, int iterations) {
        benchmark::RegisterBenchmark(name.c_str(), [fn, size](benchmark::State& s) { fn(s, size); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
    };
    for (std::string size : {"12mp", "24mp"}) {
        for (std::string format : {"jpeg", "png", "heic"}) {
            std::string extension = format == "jpeg" ? "jpg" : format;
            benchmark::RegisterBenchmark(("decode/" + format + "/" + size).c_str(),
                                         [extension, size](benchmark::State& s) { decode(s, extension, size); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
            benchmark::RegisterBenchmark(("encode/" + format + "/" + size).c_str(),
                                         [extension, size](benchmark::State& s) { encode(s, extension, size); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
        }
        add("frame/slider/" + size, sliderFrame, size, 10);
        add("frame/copy/" + size, copyPass, size, 10);
        add("frame/fullstack/" + size, fullStackFrame, size, 3);
        add("save/jpeg/" + size, saveFull, size, 1);
        add("edit/light/" + size, lightEdit, size, 1);
        add("edit/hdr/" + size, hdrEdit, size, 1);
        add("looks/45/" + size, lookThumbnails, size, 3);
    }
    add("memory/edit/48mp", memoryEdit, "48mp", 1);
    add("memory/stages/48mp", memoryStages, "48mp", 1);
}

bool takeOption(const char* arg, const char* name, std::string& value) {
    size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    value = arg + n + 1;
    return true;
}

int printRenderer() {
    if (!gpuReady()) return 1;
    std::string name = onQueue([] {
        const GLubyte* text = glGetString(GL_RENDERER);
        return std::string(text ? reinterpret_cast<const char*>(text) : "unknown");
    });
    std::printf("%s\n", name.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    bool renderer = false;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && (takeOption(argv[i], "--photos", gPhotos) || takeOption(argv[i], "--scratch", gScratch)))
            continue;
        if (i > 0 && std::strcmp(argv[i], "--renderer") == 0) {
            renderer = true;
            continue;
        }
        rest.push_back(argv[i]);
    }
    // Engine lines would interleave with the report on standard output's neighbour.
    zr::setLogSink([](const std::string& line) {
        if (line.rfind("E ", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
    });

    int status = 0;
    if (renderer) {
        status = printRenderer();
    } else {
        registerCases();
        int count = int(rest.size());
        benchmark::Initialize(&count, rest.data());
        if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    RendererHolder::releaseRenderer();
    gLayer.reset();
    return status;
}
