#pragma once

// GPU tests on a real GL context: EGL surfaceless with Mesa llvmpipe where there is no GPU.
//
//   class InvertTest : public test::GlTest {};        // a fresh GlRenderer for each test
//
//   TEST_F(InvertTest, IsExact) {
//       cv::Mat image = test::randomImage({16, 8}, CV_8UC4, 1);
//       test::createSlot(renderer(), 0, image);         // texture 0 holds the image
//       test::onRenderQueue([&] {                       // renderer calls run on the render queue
//           renderer().createTexture(1, {16, 8}, true);
//           renderer().useProgram("inv", std::nullopt, false);
//           renderer().bindTexture(0, 0);
//           renderer().renderToTexture(1, true);
//       });
//       cv::Mat result = test::readSlot(renderer(), 1); // 8-bit BGRA, row 0 at the top
//   }
//
// GlTest / ScopedGlRenderer
//   Makes a headless GlRenderer (gpu/RenderQueue.h), held by RendererHolder, and releases it at
//   the end; tests hand renderer() to what draws with it (Engine::setRenderer, ZrEnv).
//   RendererHolder's factory is left set to the headless one, so createRenderer works too. A machine without a GL context fails the test loudly
//   (GlTest stops it in SetUp); nothing is ever skipped.
//   attachLayer(size) gives the renderer an OffscreenLayer of that drawable size (replacing an
//   earlier one); layer().lastFrame() is the last presented frame, upright BGRA.
//
// onRenderQueue(fn)
//   Runs fn on the render queue, where the context is current, and returns what fn returns.
//   Every renderer call (gpu::Renderer, Engine::render) must run there.
//
// createSlot(renderer, index, image) / newSlot(renderer, image) / readSlot(renderer, index)
//   Make a texture slot of the image's size (CV_8UC4 BGRA -> 4 channels, CV_8UC1 -> 1 channel;
//   shared) and upload the image; newSlot uses the first free slot from 100 and returns it.
//   readSlot reads a 4-channel slot back as CV_8UC4 BGRA (empty when it cannot be read). These
//   hop to the render queue themselves: call them from the test body or from inside fn.
//
// randomImage, gradientImage, structuredImage, maxDifference
//   Deterministic test images and the largest per-channel difference of two images (256 when
//   their sizes or types differ), for comparisons against a CPU reference with a tolerance.
//
// renderFilter(renderer, filter, args, source)
//   Parses args into the filter, uploads source into slot 0, renders the filter into a new slot
//   of its output size and returns that slot read back.

#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <opencv2/core/mat.hpp>

#include "engine/core/IZrFilter.h"
#include "gpu/GlRenderer.h"
#include "gpu/OffscreenLayer.h"
#include "gpu/RenderQueue.h"

namespace test {

template <typename Fn>
auto onRenderQueue(Fn&& fn) {
    return zr::renderQueue().sync(std::forward<Fn>(fn));
}

class ScopedGlRenderer {
public:
    ScopedGlRenderer();
    ~ScopedGlRenderer();
    ScopedGlRenderer(const ScopedGlRenderer&) = delete;
    ScopedGlRenderer& operator=(const ScopedGlRenderer&) = delete;

    // False when no renderer could be made (the failure is already reported).
    bool ok() const { return mRenderer != nullptr; }
    gpu::GlRenderer& renderer() const { return *mRenderer; }
    gpu::OffscreenLayer& attachLayer(ZrSize drawableSize);
    gpu::OffscreenLayer& layer() const { return *mLayer; }

private:
    gpu::GlRenderer* mRenderer = nullptr;
    std::unique_ptr<gpu::OffscreenLayer> mLayer;
};

class GlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mGl.ok()) << "no GL renderer: the GPU tests need a GL 3.3 context"; }

    gpu::GlRenderer& renderer() const { return mGl.renderer(); }
    gpu::OffscreenLayer& attachLayer(ZrSize drawableSize) { return mGl.attachLayer(drawableSize); }
    gpu::OffscreenLayer& layer() const { return mGl.layer(); }

private:
    ScopedGlRenderer mGl;
};

void createSlot(gpu::Renderer& renderer, int index, const cv::Mat& image);
int newSlot(gpu::Renderer& renderer, const cv::Mat& image);
cv::Mat readSlot(gpu::Renderer& renderer, int index);

// Uniformly random samples in every channel; type CV_8UC4 or CV_8UC1.
cv::Mat randomImage(ZrSize size, int type, uint64_t seed);
// A smooth BGRA image: blue grows to the right, green downwards, red along the diagonal, alpha 255.
cv::Mat gradientImage(ZrSize size);
// The gradient with a filled red rectangle and a near-white disc: smooth areas and hard edges.
cv::Mat structuredImage(ZrSize size);
int maxDifference(const cv::Mat& a, const cv::Mat& b);

cv::Mat renderFilter(gpu::Renderer& renderer, IZrFilter& filter, const ZrFilterArgsMap& args,
                     const cv::Mat& source);

}  // namespace test
