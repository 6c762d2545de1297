#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "gpu/ZrRenderer.h"
#include "tests/support/GlTestSupport.h"

namespace {

class TextureTest : public test::GlTest {};

TEST_F(TextureTest, UploadAndReadBackKeepBgraBytesExactly) {
    cv::Mat image = test::randomImage({37, 23}, CV_8UC4, 7);
    test::createSlot(0, image);
    cv::Mat back = test::readSlot(0);
    EXPECT_EQ(test::maxDifference(back, image), 0);
}

}  // namespace
