// A JPEG compressed on several threads, a band each, joined by restart markers: it must decode
// (with OpenCV's decoder, and with libjpeg's own through the engine) to exactly the pixels of the
// same image compressed on one thread, keep the metadata, carry one restart marker between
// bands, and fail cleanly when its source fails part way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "tests/io/IoFixtures.h"

namespace {

using iotest::TempFolder;

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Markers outside the segments' lengths: the restart markers of the scan, and whether the
// header declares a restart interval.
struct ScanMarkers {
    int restarts = 0;
    bool restartInterval = false;
    int frameHeight = 0;
};

ScanMarkers scanMarkers(const std::vector<uint8_t>& bytes) {
    ScanMarkers found;
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        const uint8_t marker = bytes[at + 1];
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (marker == 0xdd) found.restartInterval = true;
        if (marker == 0xc0) found.frameHeight = bytes[at + 5] << 8 | bytes[at + 6];
        at += 2 + length;
        if (marker == 0xda) break;
    }
    for (; at + 1 < bytes.size(); ++at)
        if (bytes[at] == 0xff && bytes[at + 1] >= 0xd0 && bytes[at + 1] <= 0xd7) ++found.restarts;
    return found;
}

// Fails every request that reaches row failFrom.
class FailingRows final : public ZrRowSource {
public:
    FailingRows(const cv::Mat& bgra, int failFrom) : mImage(bgra), mFailFrom(failFrom) {}
    ZrSize size() const override { return {mImage.cols, mImage.rows}; }
    int bandRows() const override { return 100; }
    const uint8_t* rows(int firstRow, int count) override {
        if (firstRow + count > mFailFrom) return nullptr;
        return mImage.ptr<uint8_t>(firstRow);
    }

private:
    cv::Mat mImage;
    int mFailFrom;
};

struct BandCase {
    const char* name;
    int width;
    int height;
    ZrChroma chroma;
    int quality;
};

// Bands are about 2 MiB of rows in whole MCU rows: 1001 pixels a row make bands of 512 rows at
// 4:2:0 and 520 at 4:4:4, so 2057 rows end in a short band that is not a whole MCU row; 6000
// rows make 12 bands, more than the eight restart marker numbers.
const BandCase kCases[] = {
    {"4:2:0, sides no multiple of a block", 1001, 2057, ZrChroma::subsampled420, 90},
    {"4:4:4", 1001, 2057, ZrChroma::full444, 95},
    {"one band", 640, 480, ZrChroma::subsampled420, 90},
    {"more bands than restart marker numbers", 1001, 6000, ZrChroma::subsampled420, 75},
};

TEST(JpegBands, DecodeToThePixelsOfOneThreadsCompression) {
    for (const BandCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const cv::Mat image = iotest::testPicture(c.width, c.height);
        ZrMetadata metadata;
        ZrEncodeOptions one{c.quality, c.chroma};
        one.jpegThreads = 1;
        ZrEncodeOptions four = one;
        four.jpegThreads = 4;
        const std::string single = folder.path("single.jpg");
        const std::string banded = folder.path("banded.jpg");
        ASSERT_TRUE(encodeImageFile(image, metadata, single, one));
        ASSERT_TRUE(encodeImageFile(image, metadata, banded, four));

        const cv::Mat expected = cv::imread(single, cv::IMREAD_COLOR);
        const cv::Mat got = cv::imread(banded, cv::IMREAD_COLOR);
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);

        // The engine's own decoder, which counts every row, reads the joined scan too.
        cv::Mat decoded;
        ZrMetadata read;
        ASSERT_TRUE(decodeImageFile(banded, decoded, read));
        EXPECT_EQ(decoded.cols, c.width);
        EXPECT_EQ(decoded.rows, c.height);

        const ScanMarkers markers = scanMarkers(fileBytes(banded));
        const int mcu = c.chroma == ZrChroma::full444 ? 8 : 16;
        const int mcusPerRow = (c.width + mcu - 1) / mcu;
        const int bandRows = std::min<int>((2 << 20) / (c.width * 4 * mcu), 0xffff / mcusPerRow) * mcu;
        EXPECT_EQ(markers.frameHeight, c.height);
        EXPECT_TRUE(markers.restartInterval);
        EXPECT_EQ(markers.restarts, (c.height + bandRows - 1) / bandRows - 1);
        EXPECT_EQ(scanMarkers(fileBytes(single)).restarts, 0);
    }
}

TEST(JpegBands, KeepTheMetadataSegments) {
    TempFolder folder;
    const std::string source = folder.path("camera.jpg");
    iotest::writeWithOpenCv(source, iotest::testPicture(1600, 1400));
    iotest::setExif(source, {{"Exif.Image.Make", "Banded Camera"}, {"Exif.Photo.UserComment", "kept"}});
    cv::Mat image;
    ZrMetadata metadata;
    ASSERT_TRUE(decodeImageFile(source, image, metadata));
    cv::cvtColor(image, image, cv::COLOR_BGR2BGRA);
    ZrEncodeOptions four;
    four.jpegThreads = 4;
    const std::string banded = folder.path("banded.jpg");
    ASSERT_TRUE(encodeImageFile(image, metadata, banded, four));
    EXPECT_EQ(iotest::exifTag(banded, "Exif.Image.Make"), "Banded Camera");
    EXPECT_GT(scanMarkers(fileBytes(banded)).restarts, 0);
}

TEST(JpegBands, ASourceThatFailsPartWayLeavesNoFile) {
    TempFolder folder;
    const cv::Mat image = iotest::testPicture(1001, 3000);
    FailingRows rows(image, 1700);
    ZrEncodeOptions four;
    four.jpegThreads = 4;
    std::string reason;
    EXPECT_FALSE(encodeImageRows(rows, ZrMetadata(), folder.path("partial.jpg"), four, &reason));
    EXPECT_FALSE(std::filesystem::exists(folder.path("partial.jpg")));
}

}  // namespace
