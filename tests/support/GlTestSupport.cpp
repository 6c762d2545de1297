/*
 * Makes a headless GL renderer for tests, moves images in and out of its texture slots, and builds
 * the test images and the comparison the tests rely on. The slot helpers and renderFilter hop to
 * the render queue and wait there, so their locals and reference captures outlive the work. A slot
 * is created, filled, drawn from and then read back in that order.
 */
#include "tests/support/GlTestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "gpu/RendererHolder.h"

namespace test {

ScopedGlRenderer::ScopedGlRenderer() {
    mRenderer = dynamic_cast<gpu::GlRenderer*>(gpu::installHeadlessRenderer());
    if (!mRenderer) ADD_FAILURE() << "Unable to make a headless GL renderer (see the log line above)";
}

// The renderer drops its pointer to the layer while both still exist, and the layer is freed last.
// After a failed construction mRenderer is null and there is nothing to detach.
ScopedGlRenderer::~ScopedGlRenderer() {
    if (mRenderer) onRenderQueue([this] { mRenderer->setLayer(nullptr); });
    RendererHolder::releaseRenderer();
    mLayer.reset();
}

gpu::OffscreenLayer& ScopedGlRenderer::attachLayer(ZrSize drawableSize) {
    auto layer = std::make_unique<gpu::OffscreenLayer>(zr::renderQueue(), drawableSize);
    onRenderQueue([this, &layer] {
        if (mRenderer) mRenderer->setLayer(layer.get());
    });
    // The renderer already points at the new layer here, so replacing an earlier one frees a layer
    // it no longer uses.
    mLayer = std::move(layer);
    return *mLayer;
}

void createSlot(gpu::Renderer& renderer, int index, const cv::Mat& image) {
    CV_Assert(image.type() == CV_8UC4 || image.type() == CV_8UC1);
    // setTextureData gets a bare pointer with no row stride, so rows must be tightly packed;
    // cloning a cropped view closes the gaps between its rows.
    cv::Mat packed = image.isContinuous() ? image : image.clone();
    onRenderQueue([&] {
        renderer.createTexture(index, {packed.cols, packed.rows}, true, packed.channels());
        renderer.setTextureData(index, packed.data);
    });
}

int newSlot(gpu::Renderer& renderer, const cv::Mat& image) {
    // This call picks the index and createSlot then creates the texture again under that index
    // before uploading.
    int index = onRenderQueue([&] { return renderer.newTexture({image.cols, image.rows}, true, image.channels()); });
    createSlot(renderer, index, image);
    return index;
}

cv::Mat readSlot(gpu::Renderer& renderer, int index) {
    return onRenderQueue([&renderer, index] {
        if (!renderer.textureExists(index)) return cv::Mat();
        return renderer.readPixels(index);
    });
}

cv::Mat randomImage(ZrSize size, int type, uint64_t seed) {
    cv::Mat image(size.height, size.width, type);
    cv::RNG rng(seed);
    // The upper bound is exclusive, so samples run from 0 to 255, and the same seed gives the same
    // image.
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

cv::Mat gradientImage(ZrSize size) {
    cv::Mat image(size.height, size.width, CV_8UC4);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // The last column reaches exactly 1: at width 5, x = 1 gives 0.25 and blue 64. A width
            // or height of 1 would divide by zero, so it uses 0.
            double fx = size.width > 1 ? static_cast<double>(x) / (size.width - 1) : 0;
            double fy = size.height > 1 ? static_cast<double>(y) / (size.height - 1) : 0;
            image.at<cv::Vec4b>(y, x) = cv::Vec4b(cv::saturate_cast<uchar>(255 * fx), cv::saturate_cast<uchar>(255 * fy),
                                                  cv::saturate_cast<uchar>(127.5 * (fx + fy)), 255);
        }
    }
    return image;
}

cv::Mat structuredImage(ZrSize size) {
    cv::Mat image = gradientImage(size);
    // Positions scale with the size: 100 x 60 puts a 33 x 20 rectangle at (20, 15) and a disc of
    // radius 12 at (75, 40).
    cv::rectangle(image, cv::Rect(size.width / 5, size.height / 4, size.width / 3, size.height / 3),
                  cv::Scalar(30, 60, 220, 255), cv::FILLED);
    cv::circle(image, cv::Point(size.width * 3 / 4, size.height * 2 / 3), size.height / 5,
               cv::Scalar(240, 240, 250, 255), cv::FILLED);
    return image;
}

cv::Mat renderFilter(gpu::Renderer& renderer, IZrFilter& filter, const ZrFilterArgsMap& args,
                     const cv::Mat& source) {
    // A failed parse is reported but does not stop the rendering. Whatever slot 0 held is replaced
    // by the source.
    EXPECT_TRUE(filter.parseArgs(ZrFilterArgsDict(args)));
    createSlot(renderer, 0, source);
    int target = onRenderQueue([&] {
        ZrEnv env(renderer);
        int dst = renderer.newTexture(filter.outputSize(env, 0), true);
        filter.render(env, 0, dst);
        renderer.finish();
        return dst;
    });
    cv::Mat result = readSlot(renderer, target);
    onRenderQueue([&renderer, target] { renderer.releaseTexture(target); });
    return result;
}

int maxDifference(const cv::Mat& a, const cv::Mat& b) {
    // 256 is more than two 8-bit samples can differ by, so a mismatch fails any tolerance up to
    // 255.
    if (a.size() != b.size() || a.type() != b.type()) return 256;
    if (a.empty()) return 0;
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    double maximum = 0;
    // Viewing the channels as one plane gives a single maximum over all of them: differences of 2,
    // 0, 5 and 0 return 5.
    cv::minMaxLoc(difference.reshape(1), nullptr, &maximum);
    return static_cast<int>(maximum);
}

}  // namespace test
