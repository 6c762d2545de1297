// Encoding from a source of rows, as a save streams the GPU's output: a source that serves a
// few rows at a time gives the file that the whole buffer gives, read top to bottom in bands no
// larger than it asks for, and a source that fails part way leaves no file behind and an
// existing one untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/io/ZrImageIO.h"
#include "tests/io/IoFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

using iotest::TempFolder;

// A buffer served through a band of its own, as the GPU's read-back serves one; fails every
// request that reaches row failFrom.
class BandRows final : public ZrRowSource {
public:
    BandRows(const cv::Mat& bgra, int band, int failFrom = -1) : mImage(bgra), mBand(band), mFailFrom(failFrom) {}

    ZrSize size() const override { return {mImage.cols, mImage.rows}; }
    int bandRows() const override { return mBand; }
    const uint8_t* rows(int firstRow, int count) override {
        mLargestRequest = std::max(mLargestRequest, count);
        if (firstRow != mNextRow) mInOrder = false;
        mNextRow = firstRow + count;
        if (mFailFrom >= 0 && firstRow + count > mFailFrom) return nullptr;
        mCopy.assign(mImage.ptr<uint8_t>(firstRow), mImage.ptr<uint8_t>(firstRow) + mImage.step[0] * count);
        return mCopy.data();
    }
    int largestRequest() const { return mLargestRequest; }
    bool inOrder() const { return mInOrder; }

private:
    cv::Mat mImage;
    int mBand;
    int mFailFrom;
    std::vector<uint8_t> mCopy;
    int mNextRow = 0;
    int mLargestRequest = 0;
    bool mInOrder = true;
};

// 64 x 45: neither side a multiple of a JPEG block, and bands of 7 rows end in a short one.
cv::Mat picture(bool withAlpha) {
    cv::Mat image = iotest::testPicture(64, 45);
    if (withAlpha) image.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int* at) { pixel[3] = static_cast<uint8_t>(at[1] * 4); });
    return image;
}

struct FormatCase {
    const char* name;
    bool withAlpha;
    ZrEncodeOptions options;
};

const FormatCase kFormats[] = {
    {"photo.jpg", false, {}},
    {"photo.jpg", false, {95, ZrChroma::full444}},
    {"photo.png", false, {}},
    {"photo.png", true, {}},
    {"photo.heic", false, {}},
    {"photo.heic", true, {}},
};

TEST(EncodeRows, BandsGiveTheFileTheWholeBufferGives) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(std::string(c.name) + (c.withAlpha ? " with alpha" : ""));
        TempFolder folder;
        const cv::Mat image = picture(c.withAlpha);
        ASSERT_TRUE(encodeImageFile(image, ZrMetadata(), folder.path("whole-" + std::string(c.name)), c.options));
        BandRows rows(image, 7);
        ASSERT_TRUE(encodeImageRows(rows, ZrMetadata(), folder.path(c.name), c.options));
        EXPECT_LE(rows.largestRequest(), 7) << "the encoder asks for the source's bands, not the image";
        std::vector<uint8_t> whole = iotest::readBytes(folder.path("whole-" + std::string(c.name)));
        std::vector<uint8_t> banded = iotest::readBytes(folder.path(c.name));
        if (std::string(c.name).ends_with(".heic")) {
            // The HEVC encoder's bytes may vary from run to run; its input plane may not.
            cv::Mat a, b;
            ZrMetadata ignored;
            ASSERT_TRUE(decodeImageFile(folder.path("whole-" + std::string(c.name)), a, ignored));
            ASSERT_TRUE(decodeImageFile(folder.path(c.name), b, ignored));
            EXPECT_EQ(iotest::maxDifference(a, b), 0);
        } else {
            EXPECT_EQ(banded, whole) << "byte for byte";
        }
    }
}

// Once, for JPEG; PNG and HEIC look at every alpha byte first and then read the rows again.
TEST(EncodeRows, JpegAsksForTheRowsOnceTopToBottom) {
    TempFolder folder;
    BandRows rows(picture(false), 7);
    ASSERT_TRUE(encodeImageRows(rows, ZrMetadata(), folder.path("photo.jpg")));
    EXPECT_TRUE(rows.inOrder());
}

TEST(EncodeRows, ASourceFailingPartWayLeavesNoFileAndTheOldOneIntact) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(std::string(c.name) + (c.withAlpha ? " with alpha" : ""));
        TempFolder folder;
        const std::string kept = folder.path(c.name);
        iotest::writeBytes(kept, old);
        test::LogCapture log;
        // Rows 0 to 20 are served, the band that reaches row 21 is not.
        BandRows rows(picture(c.withAlpha), 7, 21);
        std::string reason;
        EXPECT_FALSE(encodeImageRows(rows, ZrMetadata(), kept, c.options, &reason));
        EXPECT_TRUE(log.contains("E Unable to add CGImage to imageDestination"));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(folder.names(), std::vector<std::string>{c.name}) << "no temporary file is left";
        EXPECT_EQ(iotest::readBytes(kept), old);

        BandRows fresh(picture(c.withAlpha), 7, 21);
        EXPECT_FALSE(encodeImageRows(fresh, ZrMetadata(), folder.path("new-" + std::string(c.name)), c.options));
        EXPECT_EQ(folder.names(), std::vector<std::string>{c.name}) << "nor a new one";
    }
}

}  // namespace
