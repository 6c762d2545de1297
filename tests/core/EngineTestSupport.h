#pragma once

// Helpers of the engine core and render pipeline tests: a stub filter whose passes name it, a
// way to push it onto an engine's stack, the filter passes a frame issued, and scoped renderers
// of test backends.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/api/Engine.h"
#include "engine/core/IZrFilter.h"
#include "engine/api/ZrContext.h"
#include "tests/support/EngineInternals.h"
#include "tests/support/RecordingRenderer.h"

namespace test {

// One pass of a program named after the filter, from src into dst; "width" and "height" fix
// the output size, otherwise it is the source's.
class StubFilter : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override {
        setupPass(env, src, name);
        env.renderer.renderToTexture(dst, false);
    }
    ZrSize outputSize(ZrEnv& env, int src) override {
        if (width > 0 && height > 0) return {width, height};
        return IZrFilter::outputSize(env, src);
    }

    const char* meaning() const override { return "records its passes"; }

    ZrFloatArg val{*this, "val", 0.0f, {ZrArgRange::interval(-1e30, 1e30), std::nullopt, "", "any value"}};
    ZrIntArg width{*this, "width", 0, {ZrArgRange::interval(0, 1 << 20), std::nullopt, "", "output width"}};
    ZrIntArg height{*this, "height", 0, {ZrArgRange::interval(0, 1 << 20), std::nullopt, "", "output height"}};
};

// Pushes a StubFilter the way Engine::push pushes a registry filter; true when it went on.
inline bool pushStub(Engine& engine, const std::string& name, const ZrFilterArgsMap& args = {}) {
    int before = engine.count();
    return engine.push(std::make_unique<StubFilter>(), name, args) == before;
}

// The current value of a filter's declared argument.
inline double argValue(const IZrFilter& filter, const std::string& name) {
    for (const ZrArg* arg : filter.declaredArgs())
        if (name == arg->name()) return arg->number();
    ADD_FAILURE() << "no argument " << name;
    return 0;
}

// An 8-bit BGRA image whose bytes differ from pixel to pixel.
inline cv::Mat patternImage(int width, int height) {
    cv::Mat image(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5),
                                                  static_cast<uint8_t>(x + y * 3), 255);
    return image;
}

// A texture pass as the program that ran, the texture bound to slot 0 and the target.
struct FilterPass {
    std::string program;
    int src = -1;
    int dst = -1;
    friend bool operator==(const FilterPass&, const FilterPass&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const FilterPass& pass) {
    return out << pass.program << " " << pass.src << "->" << pass.dst;
}

inline std::vector<FilterPass> filterPasses(const RecordingRenderer& renderer) {
    std::vector<FilterPass> result;
    for (const PassRecord& pass : renderer.texturePasses()) {
        auto bound = pass.textures.find(0);
        result.push_back({pass.program, bound == pass.textures.end() ? -1 : bound->second, pass.target});
    }
    return result;
}

// Reads back pixels whose blue byte is the column and green byte the row (both mod 256), so a
// crop of the read-back shows where it was taken.
class CoordinateRenderer : public RecordingRenderer {
protected:
    bool gpuReadTexture(int index, const gpu::TextureDesc& desc, int firstRow, int rows, void* destination) override {
        RecordingRenderer::gpuReadTexture(index, desc, firstRow, rows, destination);
        auto* bytes = static_cast<uint8_t*>(destination);
        for (int row = 0; row < rows; ++row) {
            const int y = firstRow + row;
            for (int x = 0; x < desc.width; ++x) {
                uint8_t* pixel = bytes + (static_cast<size_t>(row) * desc.width + x) * 4;
                pixel[0] = static_cast<uint8_t>(x);
                pixel[1] = static_cast<uint8_t>(y);
                pixel[2] = static_cast<uint8_t>(x + y);
                pixel[3] = 255;
            }
        }
        return true;
    }
};

}  // namespace test
