// Writes camera-like JPEG photos with a preview in their EXIF block, for measuring thumbnails:
//
//   make_preview_photos DIR COUNT [WIDTH HEIGHT [PREVIEW_WIDTH PREVIEW_HEIGHT]]
//
// Defaults: 4000 x 3000 (12 MP) photos at quality 90 (4:2:0 chroma), previews of 160 x 120 as
// most cameras store them, the photo reduced by area averaging. Each photo differs from the
// next (a shifted pattern and its own noise), so no two files are alike. Written on all cores.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/ExifPreviewJpeg.h"

namespace {

cv::Mat pictureFor(int index, int width, int height) {
    cv::Mat picture(height, width, CV_8UC3);
    const int shift = index * 37;
    for (int y = 0; y < height; ++y) {
        cv::Vec3b* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x)
            row[x] = {uint8_t((x + shift) * 255 / (width + shift)), uint8_t(y * 255 / height),
                      uint8_t(128 + 90 * std::sin((x + shift) * 0.004) * std::cos(y * 0.006))};
    }
    cv::circle(picture, {(shift * 13) % width, height / 2}, height / 5, cv::Scalar(40, 200, 230), -1);
    // A photo's grain, so that the files are as large as a camera's.
    cv::Mat grain(height, width, CV_8UC3);
    cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(6));
    cv::add(picture, grain, picture);
    return picture;
}

std::vector<uint8_t> jpegOf(const cv::Mat& bgr, int quality) {
    std::vector<uint8_t> bytes;
    // OpenCV's JPEG writer subsamples chroma 4:2:0, as cameras do.
    cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: %s DIR COUNT [WIDTH HEIGHT [PREVIEW_WIDTH PREVIEW_HEIGHT]]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    const int width = argc >= 5 ? std::atoi(argv[3]) : 4000;
    const int height = argc >= 5 ? std::atoi(argv[4]) : 3000;
    const int previewWidth = argc == 7 ? std::atoi(argv[5]) : 160;
    const int previewHeight = argc == 7 ? std::atoi(argv[6]) : 120;
    if (count <= 0 || width <= 0 || height <= 0 || previewWidth <= 0 || previewHeight <= 0) {
        std::fprintf(stderr, "%s: sizes and the count must be positive\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(dir);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (int i = next++; i < count && !failed; i = next++) {
            cv::Mat picture = pictureFor(i, width, height);
            cv::Mat preview;
            cv::resize(picture, preview, {previewWidth, previewHeight}, 0, 0, cv::INTER_AREA);
            std::vector<uint8_t> file;
            try {
                file = testsupport::withExifPreview(jpegOf(picture, 90), {.jpeg = jpegOf(preview, 85)});
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
                failed = true;
                return;
            }
            char name[32];
            std::snprintf(name, sizeof name, "photo-%05d.jpg", i);
            std::ofstream out(dir / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            if (!out) failed = true;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    if (failed) return 1;
    std::printf("%d photos of %d x %d with %d x %d previews in %s\n", count, width, height, previewWidth,
                previewHeight, dir.c_str());
    return 0;
}
