// Looks, effects and tone mapping at photo size, on the headless GL renderer.
//
//   LookThumbnails/threads:N   refresh of the look preview source from a 12 MP edit plus the
//                              45 look thumbnails of the look tool, spread over N threads
//   LookThumbnailsOnly/N       the 45 processor thumbnails alone
//   HdrFrame12MP               one "hdr" render at 12 MP (blur passes and the tone pass);
//                              the counter ratio_to_cv_blur is its time over OpenCV's
//                              GaussianBlur with sigma 80 px on the same image
//   CvGaussianBlurSigma80      that OpenCV blur, for reference
//   Effect/<id>:<program>      one "fx" render at 12 MP for every row of the effect table
//
// Medians of the repetitions are printed (real time: GPU work and threads included).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/api/Engine.h"
#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterArgs.h"
#include "engine/filters/ZrBlurFilters.h"
#include "engine/filters/ZrEffects.h"
#include "engine/filters/ZrLooks.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kThumbSide = 144;

// A photo-like 12 MP image: smooth colour gradients, soft shapes and fine noise.
const cv::Mat& photo() {
    static const cv::Mat image = [] {
        cv::Mat small(300, 400, CV_8UC3);
        cv::RNG rng(12);
        for (int y = 0; y < small.rows; ++y)
            for (int x = 0; x < small.cols; ++x)
                small.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(60 + x / 3),
                                                      cv::saturate_cast<uchar>(40 + y / 2 + x / 6),
                                                      cv::saturate_cast<uchar>(200 - y / 2));
        for (int i = 0; i < 40; ++i)
            cv::circle(small, {rng.uniform(0, 400), rng.uniform(0, 300)}, rng.uniform(5, 40),
                       cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)), cv::FILLED,
                       cv::LINE_AA);
        cv::Mat large, noise(kHeight, kWidth, CV_8UC3), bgra;
        cv::resize(small, large, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
        rng.fill(noise, cv::RNG::NORMAL, 0, 6);
        cv::add(large, noise, large);
        cv::cvtColor(large, bgra, cv::COLOR_BGR2BGRA);
        return bgra;
    }();
    return image;
}

// The headless renderer every benchmark draws with, made in main.
gpu::Renderer* gRenderer = nullptr;

// Slot 0 holds the 12 MP photo on the renderer.
void uploadPhoto() {
    zr::renderQueue().sync([] {
        gpu::Renderer* renderer = gRenderer;
        renderer->createTexture(0, {kWidth, kHeight}, true);
        renderer->setTextureData(0, photo().data);
    });
}

// One filter render from slot 0 into a fresh texture, waited for.
void renderOnce(IZrFilter& filter) {
    zr::renderQueue().sync([&filter] {
        ZrEnv env(*gRenderer);
        int dst = env.renderer.newTexture(filter.outputSize(env, 0), false);
        filter.render(env, 0, dst);
        env.renderer.finish();
        env.renderer.releaseTexture(dst);
    });
}

// An engine with the photo loaded and one edit on it, rendered once.
Engine& editedEngine() {
    static Engine* engine = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "tessel-looks-bench.jpg").string();
        cv::Mat bgr;
        cv::cvtColor(photo(), bgr, cv::COLOR_BGRA2BGR);
        cv::imwrite(path, bgr);
        auto* made = new Engine;
        if (!zr::renderQueue().sync([&] { return made->loadImage(path); })) std::fprintf(stderr, "cannot load %s\n", path.c_str());
        std::filesystem::remove(path);
        made->push("adjust", {{"contrast", 0.6}});
        zr::renderQueue().sync([made] {
            made->render();
            made->finishRendering();
        });
        return made;
    }();
    return *engine;
}

std::vector<int> lookToolIds() {
    std::vector<int> ids;
    for (const ZrLook& look : lookTable().looks())
        if (look.id != 0) ids.push_back(look.id);
    return ids;
}

void allThumbnails(Engine& engine, int threads) {
    static const std::vector<int> ids = lookToolIds();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&engine, t, threads] {
            for (size_t i = t; i < ids.size(); i += threads) benchmark::DoNotOptimize(engine.getFilteredImage(ids[i]));
        });
    for (std::thread& worker : workers) worker.join();
}

void LookThumbnails(benchmark::State& state) {
    Engine& engine = editedEngine();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        zr::renderQueue().sync([&engine] { engine.refreshFilteredImageSource(kThumbSide); });
        allThumbnails(engine, threads);
    }
}

void LookThumbnailsOnly(benchmark::State& state) {
    Engine& engine = editedEngine();
    zr::renderQueue().sync([&engine] { engine.refreshFilteredImageSource(kThumbSide); });
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) allThumbnails(engine, threads);
}

double cvBlurSeconds() {
    static const double seconds = [] {
        cv::Mat blurred;
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            auto start = std::chrono::steady_clock::now();
            cv::GaussianBlur(photo(), blurred, cv::Size(), 80.0);
            runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(runs.begin(), runs.end());
        return runs[1];
    }();
    return seconds;
}

void HdrFrame12MP(benchmark::State& state) {
    uploadPhoto();
    ZrFilterHdr hdr;
    hdr.parseArgs(ZrFilterArgsDict(ZrFilterArgsMap{}));
    renderOnce(hdr);  // builds the programs
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) renderOnce(hdr);
    double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["ratio_to_cv_blur"] = perFrame / cvBlurSeconds();
}

void CvGaussianBlurSigma80(benchmark::State& state) {
    cv::Mat blurred;
    for (auto _ : state) cv::GaussianBlur(photo(), blurred, cv::Size(), 80.0);
}

void Effect(benchmark::State& state, int id) {
    uploadPhoto();
    ZrFilterFx fx;
    fx.parseArgs(ZrFilterArgsDict(ZrFilterArgsMap{{"id", static_cast<double>(id)}}));
    renderOnce(fx);  // builds the programs and, for noise effects, the noise texture
    for (auto _ : state) renderOnce(fx);
}

void registerAll() {
    const int cores = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    for (auto* bench : {benchmark::RegisterBenchmark("LookThumbnails/threads", LookThumbnails),
                        benchmark::RegisterBenchmark("LookThumbnailsOnly/threads", LookThumbnailsOnly)})
        bench->Arg(1)->Arg(4)->Arg(cores)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
            ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("HdrFrame12MP", HdrFrame12MP)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("CvGaussianBlurSigma80", CvGaussianBlurSigma80)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
    for (const auto& [id, row] : fxTable())
        benchmark::RegisterBenchmark(("Effect/" + std::to_string(id) + ":" + row.program).c_str(), Effect, id)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)
            ->ReportAggregatesOnly(true);
}

// The console table with only the medians of the repetitions.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> medians;
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") medians.push_back(run);
        if (!medians.empty()) ConsoleReporter::ReportRuns(medians);
    }
};

}  // namespace

int main(int argc, char** argv) {
    gRenderer = gpu::installHeadlessRenderer();
    if (!gRenderer) return 1;
    registerAll();
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    RendererHolder::releaseRenderer();
    return 0;
}
