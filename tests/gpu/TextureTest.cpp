// Texture slots on the GL renderer: byte order and orientation through upload, passes and
// read-back (whole or in bands of rows), one-channel and 3D textures, and sizes GL cannot make.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>

#include "gpu/ShaderLibrary.h"
#include "gpu/Renderer.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

class TextureTest : public test::GlTest {};

// Memory keeps B, G, R, A and row 0 at the top, whatever the width's alignment.
TEST_F(TextureTest, UploadAndReadBackKeepBgraBytesExactly) {
    const ZrSize sizes[] = {{1, 1}, {37, 23}, {64, 2}, {3, 65}};
    for (ZrSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        cv::Mat image = test::randomImage(size, CV_8UC4, size.width);
        test::createSlot(renderer(), 0, image);
        EXPECT_EQ(test::maxDifference(test::readSlot(renderer(), 0), image), 0);
    }
}

// A band of rows reads exactly those rows of the image, counted from the top; a band that
// leaves the texture reads nothing.
TEST_F(TextureTest, BandsOfRowsReadTheirOwnRows) {
    const ZrSize size{37, 23};
    cv::Mat image = test::randomImage(size, CV_8UC4, 3);
    test::createSlot(renderer(), 0, image);
    struct Band {
        int first;
        int rows;
        bool readable;
    };
    const Band bands[] = {{0, 1, true}, {0, 23, true}, {5, 7, true}, {22, 1, true},
                          {20, 4, false}, {-1, 2, false}, {3, 0, false}};
    for (const Band& band : bands) {
        SCOPED_TRACE(std::to_string(band.first) + " + " + std::to_string(band.rows));
        cv::Mat read(std::max(band.rows, 1), size.width, CV_8UC4, cv::Scalar::all(7));
        bool ok = test::onRenderQueue([&] { return renderer().readPixelRows(0, band.first, band.rows, read.data); });
        EXPECT_EQ(ok, band.readable);
        if (band.readable) EXPECT_EQ(test::maxDifference(read, image.rowRange(band.first, band.first + band.rows).clone()), 0);
    }
}

// A texture made with its pixels holds them exactly, whether GL makes new storage or a released
// texture of the same size is reused; a one-channel one samples as (value, 0, 0, 1).
TEST_F(TextureTest, ImageTexturesHoldTheirPixelsWhetherNewOrReused) {
    const ZrSize sizes[] = {{1, 1}, {37, 23}, {3, 65}};
    for (ZrSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        cv::Mat first = test::randomImage(size, CV_8UC4, 5);
        cv::Mat second = test::randomImage(size, CV_8UC4, 6);
        test::onRenderQueue([&] { renderer().createImageTexture(0, first); });
        EXPECT_EQ(test::maxDifference(test::readSlot(renderer(), 0), first), 0) << "new";
        test::onRenderQueue([&] {
            renderer().releaseTexture(0);
            renderer().createImageTexture(0, second);
        });
        EXPECT_EQ(test::maxDifference(test::readSlot(renderer(), 0), second), 0) << "reused";
    }

    cv::Mat mask = test::randomImage({13, 5}, CV_8UC1, 7);
    cv::Mat seen = test::onRenderQueue([&] {
        gpu::Renderer& renderer = this->renderer();
        renderer.createImageTexture(4, mask);
        renderer.createTexture(1, {13, 5}, true);
        renderer.useProgram("blit", std::nullopt, false);
        renderer.bindTexture(4, 0);
        renderer.renderToTexture(1, true);
        return renderer.readPixels(1);
    });
    std::vector<cv::Mat> channels;
    cv::split(seen, channels);  // B, G, R, A
    EXPECT_EQ(test::maxDifference(channels[2], mask), 0);
    EXPECT_EQ(cv::countNonZero(channels[0]), 0);
    EXPECT_EQ(cv::countNonZero(channels[3] != 255), 0);
}

// A program sees true colours: one that writes pure red comes back as the bytes 0, 0, 255, 255,
// and the top row of the target is the top of the quad.
TEST_F(TextureTest, ProgramsWorkInTrueColourWithRowZeroAtTheTop) {
    gpu::ShaderLibrary::addSource("testTopRed.frag",
                                  "void main() { fragColor = vTexCoord.y < 0.5 ? vec4(1.0, 0.0, 0.0, 1.0)"
                                  " : vec4(texture(tex0, vTexCoord).rgb, 0.5); }\n");
    cv::Mat image(4, 2, CV_8UC4, cv::Scalar(10, 20, 30, 255));  // B 10, G 20, R 30
    test::createSlot(renderer(), 0, image);
    test::onRenderQueue([&] {
        gpu::Renderer& renderer = this->renderer();
        renderer.createTexture(1, {2, 4}, true);
        renderer.useProgram("testTopRed", std::nullopt, false);
        renderer.bindTexture(0, 0);
        renderer.renderToTexture(1, true);
    });
    cv::Mat result = test::readSlot(renderer(), 1);
    ASSERT_EQ(result.size(), cv::Size(2, 4));
    EXPECT_EQ(result.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(result.at<cv::Vec4b>(1, 1), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(result.at<cv::Vec4b>(3, 0), cv::Vec4b(10, 20, 30, 128));
}

// A one-channel texture is sampled as (value, 0, 0, 1) and cannot be read back directly.
TEST_F(TextureTest, OneChannelTexturesUploadRowsOfAnyWidth) {
    cv::Mat mask = test::randomImage({13, 5}, CV_8UC1, 9);
    test::createSlot(renderer(), 4, mask);
    test::onRenderQueue([&] {
        gpu::Renderer& renderer = this->renderer();
        renderer.createTexture(1, {13, 5}, true);
        renderer.useProgram("blit", std::nullopt, false);
        renderer.bindTexture(4, 0);
        renderer.renderToTexture(1, true);
        EXPECT_TRUE(renderer.readPixels(4).empty());
    });
    cv::Mat zero = cv::Mat::zeros(mask.size(), CV_8UC1);
    cv::Mat opaque(mask.size(), CV_8UC1, cv::Scalar(255));
    cv::Mat expected;
    cv::merge(std::vector<cv::Mat>{zero, zero, mask, opaque}, expected);
    EXPECT_EQ(test::maxDifference(test::readSlot(renderer(), 1), expected), 0);
}

// A 3D texture holds x fastest, then y, then z, in B, G, R, A texels like the 2D ones.
TEST_F(TextureTest, ThreeDimensionalTexturesSampleEachTexel) {
    gpu::ShaderLibrary::addSource("testSlice.frag",
                                  "uniform sampler3D tex1;\n"
                                  "void main() { fragColor = texture(tex1, vec3(vTexCoord, u.floats.x)); }\n");
    constexpr int n = 3;
    cv::Mat cube = test::randomImage({n, n * n}, CV_8UC4, 21);  // slice z = rows z*n .. z*n + n-1
    for (int z = 0; z < n; ++z) {
        SCOPED_TRACE("slice " + std::to_string(z));
        test::onRenderQueue([&] {
            gpu::Renderer& renderer = this->renderer();
            int index = renderer.new3dTexture(n);
            renderer.setTextureData(index, cube.data);
            renderer.createTexture(1, {n, n}, true);
            renderer.useProgram("testSlice", std::nullopt, false);
            renderer.bindTexture(index, 1);
            renderer.setFloatUniform(0, (z + 0.5f) / n);
            renderer.renderToTexture(1, true);
            renderer.releaseTexture(index);
        });
        EXPECT_EQ(test::maxDifference(test::readSlot(renderer(), 1), cube(cv::Rect(0, z * n, n, n))), 0);
    }
}

// Released textures come back only for the same size and format, and behave as new ones.
TEST_F(TextureTest, ReleasedTexturesReturnOnlyForTheirOwnFormat) {
    struct Step {
        ZrSize size;
        int type;
    };
    const Step steps[] = {{{8, 8}, CV_8UC4}, {{8, 8}, CV_8UC1}, {{8, 8}, CV_8UC4}, {{4, 16}, CV_8UC4},
                          {{8, 8}, CV_8UC1}, {{8, 8}, CV_8UC4}};
    int seed = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << seed);
        cv::Mat image = test::randomImage(step.size, step.type, ++seed);
        int index = test::newSlot(renderer(), image);
        EXPECT_EQ(index, 100);
        cv::Mat expected = image;
        if (step.type == CV_8UC1) {
            // Seen through a copy into a 4-channel slot: (value, 0, 0, 1).
            test::onRenderQueue([&] {
                gpu::Renderer& renderer = this->renderer();
                renderer.createTexture(1, step.size, true);
                renderer.useProgram("blit", std::nullopt, false);
                renderer.bindTexture(index, 0);
                renderer.renderToTexture(1, true);
            });
            cv::Mat zero = cv::Mat::zeros(image.size(), CV_8UC1);
            cv::merge(std::vector<cv::Mat>{zero, zero, image, cv::Mat(image.size(), CV_8UC1, cv::Scalar(255))},
                      expected);
        }
        EXPECT_EQ(test::maxDifference(test::readSlot(renderer(), step.type == CV_8UC1 ? 1 : index), expected), 0);
        test::onRenderQueue([&] { this->renderer().releaseTexture(index); });
    }
}

// A size GL cannot make keeps the slot's bookkeeping, is logged, and fails cleanly afterwards.
TEST_F(TextureTest, SizesBeyondTheLimitFailCleanly) {
    test::LogCapture log;
    test::onRenderQueue([&] {
        gpu::Renderer& renderer = this->renderer();
        renderer.createTexture(5, {1 << 20, 4}, true);
        EXPECT_TRUE(renderer.textureExists(5));
        renderer.useProgram("blit", std::nullopt, false);
        renderer.renderToTexture(5, true);
        EXPECT_TRUE(renderer.readPixels(5).empty());
        renderer.releaseTexture(5);
    });
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "E Unable to create texture 5 of 1048576x4x1");
}

}  // namespace
