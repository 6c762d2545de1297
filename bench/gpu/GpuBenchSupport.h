// What the GPU benchmarks share: the 12 MP photo-like image they draw, engine frames as the
// render loop runs them, and the medians their closing ratios are computed from.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "gpu/RenderQueue.h"
#include "gpu/Renderer.h"
#include "tests/support/EngineInternals.h"

namespace gpubench {

inline constexpr int kWidth = 4032;
inline constexpr int kHeight = 3024;

template <typename Fn>
auto onQueue(Fn&& fn) {
    return zr::renderQueue().sync(std::forward<Fn>(fn));
}

// Smooth colours with some noise, every channel away from its ends.
inline cv::Mat photoLikeImage() {
    cv::Mat image(kHeight, kWidth, CV_8UC4);
    cv::RNG rng(12);
    rng.fill(image, cv::RNG::UNIFORM, 0, 64);
    image.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int* position) {
        pixel[0] = cv::saturate_cast<uchar>(pixel[0] + position[1] * 190 / kWidth);
        pixel[1] = cv::saturate_cast<uchar>(pixel[1] + position[0] * 190 / kHeight);
        pixel[2] = cv::saturate_cast<uchar>(pixel[2] + 96);
        pixel[3] = 255;
    });
    return image;
}

// Loads image into engine the way a user's photo arrives, through a file (fileName's extension
// picks the codec), then on the render queue lets attach give the engine its renderer; false when
// a step fails.
template <typename Attach>
bool loadThroughFile(Engine& engine, const cv::Mat& image, const std::string& fileName, Attach&& attach) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + fileName);
    if (!cv::imwrite(path.string(), image)) return false;
    bool loaded = onQueue([&] { return engine.loadImage(path.string()) && attach(); });
    std::filesystem::remove(path);
    return loaded;
}

// One frame as the render loop runs it, waiting for the GPU to finish it.
inline void renderFrame(Engine& engine, gpu::Renderer& renderer) {
    onQueue([&] {
        engine.render();
        renderer.finish();
    });
}

// The frame after a slider drag: the top filter's `key` swings between two values each time.
inline void benchSliderFrames(benchmark::State& state, Engine& engine, gpu::Renderer& renderer,
                              const std::string& key, double first, double second) {
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        engine.setArgs({{key, flip ? first : second}});
        renderFrame(engine, renderer);
    }
}

// The frame with every filter of the stack stale, as after loading or undoing far down.
inline void benchWholeStackFrames(benchmark::State& state, Engine& engine, gpu::Renderer& renderer) {
    for (auto _ : state) {
        {
            ZrFilterStack& stack = EngineInternals::context(engine).stack;
            std::lock_guard lock(stack.mutex());
            stack.renderState = ZrFilterStack::NeedsAll;
        }
        renderFrame(engine, renderer);
    }
}

// Collects the medians, wall and CPU, keyed by benchmark name and arguments, as it prints.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            std::string key = run.run_name.function_name + run.run_name.args;
            wall[key] = run.GetAdjustedRealTime();
            cpu[key] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> wall;
    std::map<std::string, double> cpu;
};

// A target of 0 prints the ratio alone.
inline void printRatio(const std::map<std::string, double>& medians, const char* what, const std::string& numerator,
                       const std::string& denominator, double target = 0) {
    auto top = medians.find(numerator);
    auto bottom = medians.find(denominator);
    if (top == medians.end() || bottom == medians.end() || bottom->second <= 0) return;
    double ratio = top->second / bottom->second;
    if (target > 0)
        std::printf("%-44s %6.3f  (target <= %.2f: %s)\n", what, ratio, target, ratio <= target ? "met" : "missed");
    else
        std::printf("%-44s %6.3f\n", what, ratio);
}

}  // namespace gpubench
