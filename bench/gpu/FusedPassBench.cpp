// Fused passes at 12 MP (4032 x 3024) on the headless renderer: a light edit's tone line,
// vignette and look rendered as three separate passes against one fused pass, as a one-shot
// apply renders them; and, in an engine with that stack under an adjust tool, the frame after
// a slider drag (the top alone) and the frame with the whole stack stale (fused below the top).
// Wall and process CPU time, medians of five repetitions, with the ratios printed at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/api/Engine.h"
#include "engine/api/ZrFilterRegistry.h"
#include "engine/core/ZrEnv.h"
#include "engine/render/ZrFusedPass.h"
#include "gpu/Renderer.h"
#include "gpu/RendererHolder.h"
#include "gpu/RenderQueue.h"
#include "bench/gpu/GpuBenchSupport.h"

namespace {

gpu::Renderer* gRenderer = nullptr;

using gpubench::kHeight;
using gpubench::kWidth;
using gpubench::onQueue;
using gpubench::photoLikeImage;

// The light edit's per-pixel part: a tone line, a vignette, a colour-cube look.
std::vector<ZrFilterPtr> lightEditFilters() {
    std::vector<std::pair<std::string, ZrFilterArgsMap>> steps = {
        {"adjust", {{"contrast", 0.6}, {"exposure", 0.55}}},
        {"vignette", {{"val", 0.5}}},
        {"lut", {{"id", 300.0}, {"val", 0.8}}},
    };
    std::vector<ZrFilterPtr> filters;
    for (auto& [name, args] : steps) {
        filters.push_back(createFilter(name));
        filters.back()->parseArgs(ZrFilterArgsDict(args));
    }
    return filters;
}

// Texture 0 holds the image, 1 and 2 are working textures of its size.
void prepareTextures() {
    cv::Mat image = photoLikeImage();
    onQueue([&] {
        gRenderer->createImageTexture(0, image);
        gRenderer->createTexture(1, {kWidth, kHeight}, false);
        gRenderer->createTexture(2, {kWidth, kHeight}, false);
        gRenderer->finish();
    });
}

void BM_LightEditSeparatePasses(benchmark::State& state) {
    prepareTextures();
    std::vector<ZrFilterPtr> filters = lightEditFilters();
    for (auto _ : state) {
        onQueue([&] {
            ZrEnv env(*gRenderer);
            int src = 0;
            int dst = 1;
            for (const ZrFilterPtr& filter : filters) {
                filter->render(env, src, dst);
                src = dst;
                dst = dst == 1 ? 2 : 1;
            }
            gRenderer->finish();
        });
    }
}

void BM_LightEditFusedPass(benchmark::State& state) {
    prepareTextures();
    std::vector<ZrFilterPtr> filters = lightEditFilters();
    bool fused = true;
    for (auto _ : state) {
        onQueue([&] {
            ZrEnv env(*gRenderer);
            fused = fused && zr::renderFusedPass(env, filters, 0, filters.size(), 0, 1);
            gRenderer->finish();
        });
    }
    if (!fused) state.SkipWithError("the fused program did not build");
}

// An engine editing the 12 MP image with the light edit under an adjust tool.
struct EditScene {
    std::shared_ptr<Engine> engine = std::make_shared<Engine>();
    bool ready = false;

    EditScene() {
        ready = gpubench::loadThroughFile(*engine, photoLikeImage(), "tessel-fused-bench.png", [&] {
            engine->setRenderer(gRenderer);
            return true;
        });
        if (!ready) return;
        engine->push("adjust", {{"contrast", 0.6}, {"exposure", 0.55}});
        engine->push("vignette", {{"val", 0.5}});
        engine->push("lut", {{"id", 300.0}, {"val", 0.8}});
        engine->push("adjust", {{"saturation", 0.6}});
        frame();
    }
    ~EditScene() {
        onQueue([this] { engine.reset(); });
    }
    void frame() { gpubench::renderFrame(*engine, *gRenderer); }
};

std::unique_ptr<EditScene> gScene;

EditScene& scene() {
    if (!gScene) gScene = std::make_unique<EditScene>();
    return *gScene;
}

void BM_SliderDragFrame(benchmark::State& state) {
    EditScene& s = scene();
    if (!s.ready) return state.SkipWithError("the engine could not load the image");
    gpubench::benchSliderFrames(state, *s.engine, *gRenderer, "saturation", 0.6, 0.45);
}

void BM_WholeStackFrame(benchmark::State& state) {
    EditScene& s = scene();
    if (!s.ready) return state.SkipWithError("the engine could not load the image");
    gpubench::benchWholeStackFrames(state, *s.engine, *gRenderer);
}

}  // namespace

#define TESSEL_FUSED_BENCH(name)                                                                \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0) \
        ->Repetitions(5)->ReportAggregatesOnly(true)

TESSEL_FUSED_BENCH(BM_LightEditSeparatePasses);
TESSEL_FUSED_BENCH(BM_LightEditFusedPass);
TESSEL_FUSED_BENCH(BM_SliderDragFrame);
TESSEL_FUSED_BENCH(BM_WholeStackFrame);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    gRenderer = gpu::installHeadlessRenderer();
    if (!gRenderer) return 1;
    gpubench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMedian ratios\n");
    gpubench::printRatio(reporter.wall, "fused / separate passes, wall", "BM_LightEditFusedPass", "BM_LightEditSeparatePasses");
    gpubench::printRatio(reporter.cpu, "fused / separate passes, CPU", "BM_LightEditFusedPass", "BM_LightEditSeparatePasses");
    gpubench::printRatio(reporter.wall, "slider-drag frame / fused pass, wall", "BM_SliderDragFrame", "BM_LightEditFusedPass");
    benchmark::Shutdown();
    gScene.reset();
    RendererHolder::releaseRenderer();
    return 0;
}
