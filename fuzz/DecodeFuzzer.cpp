// Feeds arbitrary bytes to the image loader as a file: decoder by content, size cap, channel
// conversion, orientation and the property dictionary. Whatever comes back must be a well-formed
// engine buffer, and the properties must survive being written into a file again, since a save
// writes back what the load read. A file that the band-by-band load takes must give exactly the
// whole load's pixels, or fail where the whole load refuses it: a one-shot apply reads it so.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "engine/io/ZrPhotoRows.h"

namespace {

constexpr int kMaxSide = 8192;

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_decode: %s\n", what);
    std::abort();
}

// A folder of this process for the re-encoded properties, removed at exit.
const std::filesystem::path& outputFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("tessel-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(outputFolder(), ignored);
        });
        return path;
    }();
    return folder;
}

void checkBuffer(const cv::Mat& bgra) {
    check(bgra.type() == CV_8UC4, "the loaded buffer is not 8-bit BGRA");
    check(bgra.isContinuous(), "the loaded buffer has gaps between rows");
    check(bgra.cols > 0 && bgra.rows > 0, "a successful load gave an empty buffer");
    check(bgra.cols <= kMaxSide && bgra.rows <= kMaxSide, "the size cap was not applied");
    float luminance = meanLuminance(bgra);
    check(luminance >= 0.f && luminance <= 1.f, "mean luminance outside 0..1");
}

void checkStreamed(const std::string& path, bool loadedWhole, const cv::Mat& whole) {
    ZrMetadata metadata;
    std::unique_ptr<ZrPhotoRows> rows = ZrPhotoRows::open(path, metadata);
    if (!rows) return;
    const cv::Mat joined = rows->readWhole();
    if (!loadedWhole) {
        check(joined.empty(), "a photo that the whole load refuses was decoded band by band");
        return;
    }
    check(!joined.empty(), "a photo that loads whole failed band by band");
    check(joined.size() == whole.size() && cv::norm(joined, whole, cv::NORM_INF) == 0,
          "the bands differ from the whole load");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zr::setLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An in-memory file under a path, so the decoders see exactly these bytes without disk I/O.
    int fd = memfd_create("fuzz-input", 0);
    if (fd < 0) return 0;
    for (size_t written = 0; written < size;) {
        ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) {
            close(fd);
            return 0;
        }
        written += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    ZrMetadata metadata;
    cv::Mat bgra;
    const bool loaded = loadOrientedImage(path, metadata, bgra);
    checkStreamed(path, loaded, bgra);
    if (loaded) {
        checkBuffer(bgra);
        if (metadata.properties()) {
            // What a save does to the properties, then the write itself on a small image.
            metadata.setOrientation(1);
            metadata.setPixelSize(8, 8);
            metadata.setDateTimeDigitized("2024:01:02 03:04:05");
            cv::Mat small(8, 8, CV_8UC4, cv::Scalar(40, 80, 120, 255));
            const char* extension = (size % 2) ? "out.png" : "out.jpg";
            std::filesystem::path target = outputFolder() / extension;
            encodeImageFile(small, metadata, target.string());
            std::error_code ignored;
            std::filesystem::remove(target, ignored);
        }
    }
    close(fd);
    return 0;
}
