// Renders the effect thumbnails of the effects tool with the engine itself: the sample
// photograph through each effect with the start values the tool opens it with, written as
// OUTPUT_DIR/thumb_<id>.png, and OUTPUT_DIR/thumb_placeholder.png (the photograph blurred and
// faded, shown while a picture is missing). Runs on the headless GL renderer.
//
// Usage: render_effect_thumbs SAMPLE.png OUTPUT_DIR SIDE ID...

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/api/Engine.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"

namespace {

// The effects tool's start values where they differ from the filter's defaults.
const std::map<int, ZrFilterArgsMap>& startValues() {
    static const std::map<int, ZrFilterArgsMap> values = {
        {132, {{"val", 1.0}}},
        {101, {{"val", 0.7}}},
        {102, {{"val", 0.7}}},
        {302, {{"val2", 0.167}}},
    };
    return values;
}

cv::Mat toMat(const ZrImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC4, image.bytes.get(), image.bytesPerRow()).clone();
}

// Pushes a filter, renders a frame and reads the result back at most side pixels large.
std::optional<cv::Mat> renderWith(Engine& engine, const std::string& filter, const ZrFilterArgsMap& args, int side) {
    if (engine.push(filter, args) != 0) return std::nullopt;
    std::optional<ZrImage> image = zr::renderQueue().sync([&engine, side] {
        engine.render();
        return engine.getImageWithMaxDim(side);
    });
    zr::renderQueue().sync([&engine] { engine.pop(); });
    if (!image) return std::nullopt;
    return toMat(*image);
}

bool writePng(const cv::Mat& bgra, const std::filesystem::path& path) {
    // PNG keeps the thumbnails exact; the BGRA bytes are what OpenCV writes as BGRA.
    if (cv::imwrite(path.string(), bgra)) return true;
    std::cerr << "render_effect_thumbs: cannot write " << path << '\n';
    return false;
}

int run(gpu::Renderer& renderer, const std::string& sample, const std::filesystem::path& outputDir, int side,
        const std::vector<int>& ids) {
    std::filesystem::create_directories(outputDir);
    Engine engine{&renderer};
    if (!zr::renderQueue().sync([&] { return engine.loadImage(sample); })) {
        std::cerr << "render_effect_thumbs: cannot load " << sample << '\n';
        return 1;
    }
    for (int id : ids) {
        ZrFilterArgsMap args = {{"id", static_cast<double>(id)}};
        if (auto found = startValues().find(id); found != startValues().end())
            for (const auto& [name, value] : found->second) args[name] = value;
        std::optional<cv::Mat> thumb = renderWith(engine, "fx", args, side);
        if (!thumb) {
            std::cerr << "render_effect_thumbs: effect " << id << " did not render\n";
            return 1;
        }
        if (!writePng(*thumb, outputDir / ("thumb_" + std::to_string(id) + ".png"))) return 1;
    }
    std::optional<cv::Mat> blurred = renderWith(engine, "gblur", {{"stdev", 25.0}}, side);
    if (!blurred) {
        std::cerr << "render_effect_thumbs: the placeholder did not render\n";
        return 1;
    }
    cv::Mat grey, greyBgra, placeholder;
    cv::cvtColor(*blurred, grey, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(grey, greyBgra, cv::COLOR_GRAY2BGRA);
    cv::addWeighted(*blurred, 0.3, greyBgra, 0.7, 40.0, placeholder);
    placeholder.forEach<cv::Vec4b>([](cv::Vec4b& px, const int*) { px[3] = 255; });
    return writePng(placeholder, outputDir / "thumb_placeholder.png") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: render_effect_thumbs SAMPLE.png OUTPUT_DIR SIDE ID...\n";
        return 2;
    }
    const int side = std::atoi(argv[3]);
    if (side < 8) {
        std::cerr << "render_effect_thumbs: SIDE must be at least 8\n";
        return 2;
    }
    std::vector<int> ids;
    for (int i = 4; i < argc; ++i) ids.push_back(std::atoi(argv[i]));
    gpu::Renderer* renderer = gpu::installHeadlessRenderer();
    if (!renderer) return 1;
    int status = run(*renderer, argv[1], argv[2], side, ids);
    RendererHolder::releaseRenderer();
    return status;
}
