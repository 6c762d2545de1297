// GPU costs at 12 MP (4032 x 3024) on the headless renderer: the plain copy pass (the floor
// every filter pass pays), read-backs as renderToMat does them, and engine frames after an
// argument change, with the whole stack stale, and after a zoom only, composed into a
// 1080-wide OffscreenLayer; single filters (unsharp mask, HDR, a crop between pixels, a quarter
// turn, a flip) with the process's CPU time beside the wall time. Prints medians of five repetitions and the ratios we aim for:
// a frame after setArgs within 1.5 copy passes, a zoom-only frame within 0.25 of that frame.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <time.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/api/Engine.h"
#include "engine/api/ZrFilterRegistry.h"
#include "engine/core/ZrEnv.h"
#include "gpu/GlRenderer.h"
#include "gpu/OffscreenLayer.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"
#include "gpu/Renderer.h"
#include "bench/gpu/GpuBenchSupport.h"

namespace {

// The headless renderer every benchmark draws with, made in main.
gpu::Renderer* gRenderer = nullptr;

using gpubench::kHeight;
using gpubench::kWidth;
using gpubench::onQueue;
using gpubench::photoLikeImage;

constexpr ZrSize kLayerSize{1080, 810};

// Texture 0 holds the image and texture 1 a private working texture of its size.
void prepareTextures(const cv::Mat& image) {
    onQueue([&] {
        gpu::Renderer& renderer = *gRenderer;
        renderer.createTexture(0, {kWidth, kHeight}, true);
        renderer.uploadImage(0, image);
        renderer.createTexture(1, {kWidth, kHeight}, false);
        renderer.finish();
    });
}

void BM_UploadFull(benchmark::State& state) {
    cv::Mat image = photoLikeImage();
    prepareTextures(image);
    for (auto _ : state) {
        onQueue([&] {
            gpu::Renderer& renderer = *gRenderer;
            renderer.uploadImage(0, image);
            renderer.finish();
        });
    }
}

void BM_CopyPassFull(benchmark::State& state) {
    prepareTextures(photoLikeImage());
    for (auto _ : state) {
        onQueue([&] {
            gpu::Renderer& renderer = *gRenderer;
            renderer.resetImageAspect();
            renderer.useProgram("blit", std::nullopt, false);
            renderer.bindTexture(0, 0);
            renderer.setSizeUniforms({kWidth, kHeight});
            renderer.renderToTexture(1, true);
        });
    }
}

// renderToMat: a scaling blit into a shared temporary texture, read back, released.
void BM_ReadBack(benchmark::State& state) {
    prepareTextures(photoLikeImage());
    ZrSize size{static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0)) * kHeight / kWidth};
    for (auto _ : state) {
        cv::Mat pixels = onQueue([&] {
            gpu::Renderer& renderer = *gRenderer;
            renderer.resetImageAspect();
            int temporary = renderer.newTexture(size, true);
            renderer.useProgram("blit", std::nullopt, false);
            renderer.bindTexture(0, 0);
            renderer.renderToTexture(temporary, true);
            cv::Mat read = renderer.readPixels(temporary);
            renderer.releaseTexture(temporary);
            return read;
        });
        benchmark::DoNotOptimize(pixels.data);
    }
}

// One filter rendered from the 12 MP image in slot 0 into a texture of its output size, waiting
// for the GPU. Reports the process's CPU time per render beside the wall time: on llvmpipe the
// shader threads do the work, and their CPU time is what a batch on all cores pays.
void filterRender(benchmark::State& state, const std::string& name, const ZrFilterArgsMap& args) {
    prepareTextures(photoLikeImage());
    ZrFilterPtr filter = createFilter(name);
    if (!filter || !filter->parseArgs(ZrFilterArgsDict(args))) return state.SkipWithError("the filter refused");
    double cpuSeconds = 0;
    for (auto _ : state) {
        timespec start{}, end{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        onQueue([&] {
            gpu::Renderer& renderer = *gRenderer;
            ZrEnv env(renderer);
            int dst = renderer.newTexture(filter->outputSize(env, 0), false);
            renderer.resetImageAspect();
            filter->render(env, 0, dst);
            renderer.finish();
            renderer.releaseTexture(dst);
        });
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        cpuSeconds += static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
    }
    state.counters["cpu_ms"] = benchmark::Counter(1000.0 * cpuSeconds / static_cast<double>(state.iterations()));
}

void BM_UsmFilter(benchmark::State& state) { filterRender(state, "usm", {{"stdev", 1.0}, {"val", 0.5}}); }
void BM_HdrFilter(benchmark::State& state) { filterRender(state, "hdr", {}); }
// A crop whose edges fall between source pixels (x = 0.05 of 4032 is 201.6).
void BM_CropFilter(benchmark::State& state) {
    filterRender(state, "crop", {{"x", 0.05}, {"y", 0.05}, {"w", 0.9}, {"h", 0.9}});
}
void BM_QuickRotFilter(benchmark::State& state) { filterRender(state, "quickRot", {{"rot", 90.0}}); }
void BM_FlipFilter(benchmark::State& state) { filterRender(state, "flip", {{"dir", 1.0}}); }

// An engine with a rendered three-filter stack on the 12 MP image, composed into the layer.
struct EngineScene {
    std::shared_ptr<Engine> engine = std::make_shared<Engine>();
    std::unique_ptr<gpu::OffscreenLayer> layer;
    bool ready = false;

    EngineScene() {
        cv::Mat bgr;
        cv::cvtColor(photoLikeImage(), bgr, cv::COLOR_BGRA2BGR);
        layer = std::make_unique<gpu::OffscreenLayer>(zr::renderQueue(), kLayerSize);
        ready = gpubench::loadThroughFile(*engine, bgr, "tessel-gpu-bench.jpg", [&] {
            auto* renderer = dynamic_cast<gpu::GlRenderer*>(gRenderer);
            if (!renderer) return false;
            renderer->setLayer(layer.get());
            engine->setRenderer(renderer);
            return true;
        });
        if (!ready) return;
        // The adjust tool on top: its contrast slider is the interactive frame.
        engine->push("balance", {{"r", 0.55}});
        engine->push("vignette", {});
        engine->push("adjust", {{"contrast", 0.6}});
        frame();
    }
    ~EngineScene() {
        onQueue([this] {
            if (auto* renderer = dynamic_cast<gpu::GlRenderer*>(gRenderer))
                renderer->setLayer(nullptr);
            engine.reset();
        });
    }
    void frame() { gpubench::renderFrame(*engine, *gRenderer); }
};

// Made by the first engine benchmark, ended before the renderer is released.
std::unique_ptr<EngineScene> gScene;

EngineScene& scene() {
    if (!gScene) gScene = std::make_unique<EngineScene>();
    return *gScene;
}

void BM_FrameAfterSetArgs(benchmark::State& state) {
    EngineScene& s = scene();
    if (!s.ready) return state.SkipWithError("the engine could not load the image");
    gpubench::benchSliderFrames(state, *s.engine, *gRenderer, "contrast", 0.6, 0.45);
}

void BM_FullStackFrame(benchmark::State& state) {
    EngineScene& s = scene();
    if (!s.ready) return state.SkipWithError("the engine could not load the image");
    gpubench::benchWholeStackFrames(state, *s.engine, *gRenderer);
}

void BM_ZoomOnlyFrame(benchmark::State& state) {
    EngineScene& s = scene();
    if (!s.ready) return state.SkipWithError("the engine could not load the image");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        s.engine->setZoom(flip ? 1.5 : 1.25, flip ? 0.1 : -0.1, 0.0);
        s.frame();
    }
}

}  // namespace

#define TESSEL_GPU_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true)

TESSEL_GPU_BENCH(BM_UploadFull);
TESSEL_GPU_BENCH(BM_CopyPassFull);
TESSEL_GPU_BENCH(BM_ReadBack)->Arg(kWidth)->Arg(1080);
TESSEL_GPU_BENCH(BM_UsmFilter);
TESSEL_GPU_BENCH(BM_HdrFilter);
TESSEL_GPU_BENCH(BM_CropFilter);
TESSEL_GPU_BENCH(BM_QuickRotFilter);
TESSEL_GPU_BENCH(BM_FlipFilter);
TESSEL_GPU_BENCH(BM_FrameAfterSetArgs);
TESSEL_GPU_BENCH(BM_FullStackFrame);
TESSEL_GPU_BENCH(BM_ZoomOnlyFrame);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    gRenderer = gpu::installHeadlessRenderer();
    if (!gRenderer) return 1;
    gpubench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMedian ratios\n");
    gpubench::printRatio(reporter.wall, "setArgs frame / copy pass", "BM_FrameAfterSetArgs", "BM_CopyPassFull", 1.5);
    gpubench::printRatio(reporter.wall, "zoom-only frame / setArgs frame", "BM_ZoomOnlyFrame", "BM_FrameAfterSetArgs", 0.25);
    gpubench::printRatio(reporter.wall, "full-stack frame / copy pass", "BM_FullStackFrame", "BM_CopyPassFull", 0);
    gpubench::printRatio(reporter.wall, "read-back at 1080 / copy pass", "BM_ReadBack1080", "BM_CopyPassFull", 0);
    benchmark::Shutdown();
    gScene.reset();
    RendererHolder::releaseRenderer();
    return 0;
}
