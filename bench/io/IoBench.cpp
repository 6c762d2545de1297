// Decoding and encoding a 12-megapixel photo (4000 x 3000) in each written type: the file step
// alone (decodeImageFile, the file's own layout), the load up to the oriented BGRA buffer
// (loadOrientedImage), and the atomic encode with metadata (encodeImageFile). Medians of a few
// repetitions; each figure also as megapixels per second.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrImageIO.h"

namespace {

// Measures image file reads and writes against one shared fixture that the first benchmark to run
// builds. It draws a synthetic picture and encodes it once per type as a source file; the decode
// and load benchmarks read those sources, while encode writes the in-memory picture to separate
// files. Each benchmark touches the fixture before its timed loop, so building it stays out of the
// figures.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
const char* const kTypes[] = {".jpg", ".png", ".heic"};

// Gradients, soft shapes and sensor-like noise: compresses like a photo, not like a test chart.
cv::Mat photo() {
    cv::Mat image(kHeight, kWidth, CV_8UC4);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = image.ptr<cv::Vec4b>(y);
        // The casts cannot wrap: the gradients peak at 3999 * 255 / 4000 = 254, and the wave stays
        // within 128 ± 90, that is 38 to 218.
        for (int x = 0; x < kWidth; ++x)
            row[x] = cv::Vec4b(static_cast<uint8_t>(x * 255 / kWidth), static_cast<uint8_t>(y * 255 / kHeight),
                               static_cast<uint8_t>(128 + 90 * std::sin(x * 0.004) * std::cos(y * 0.003)), 255);
    }
    // Modular arithmetic scatters the discs identically on each run: i = 1 lands at (3919, 2729)
    // with radius 97.
    for (int i = 0; i < 40; ++i)
        cv::circle(image, {(i * 7919) % kWidth, (i * 104729) % kHeight}, 60 + (i * 37) % 300,
                   cv::Scalar((i * 53) % 256, (i * 91) % 256, (i * 17) % 256, 255), -1, cv::LINE_AA);
    // Blurring comes before the noise, or it would smooth away the grain that the encoders have to
    // work on.
    cv::GaussianBlur(image, image, {0, 0}, 2.0);
    cv::Mat noise(image.size(), CV_8UC4);
    cv::randn(noise, cv::Scalar(0, 0, 0, 0), cv::Scalar(6, 6, 6, 0));
    cv::add(image, noise, image);
    image.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 255; });
    return image;
}

struct Files {
    std::filesystem::path folder;
    cv::Mat picture;
    ZrMetadata metadata;

    Files() {
        zr::setLogSink([](const std::string&) {});
        folder = std::filesystem::temp_directory_path() / ("tessel-io-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        picture = photo();
        ZrProperties properties;
        // Orientation 1 is upright in EXIF, so the sources ask for no rotation.
        properties.set("Orientation", int64_t(1));
        metadata.setProperties(&properties);
        metadata.setPixelSize(kWidth, kHeight);
        for (const char* type : kTypes) encodeImageFile(picture, metadata, path("source", type));
    }
    ~Files() {
        // The error_code overload reports a failed removal without throwing, which would terminate
        // the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The extension is what tells the encode calls apart by format, as they get no type argument.
    std::string path(const char* name, const char* type) const { return (folder / (std::string(name) + type)).string(); }
};

Files& files() {
    static Files instance;
    return instance;
}

void report(benchmark::State& state) {
    // The library multiplies the 12 MP by the iterations and divides by the time: 10 iterations in
    // 2 s give 60 MP/s.
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void decode(benchmark::State& state, const char* type) {
    const std::string path = files().path("source", type);
    for (auto _ : state) {
        // Declared inside the loop so that no pass can reuse the previous pass's pixel buffer.
        cv::Mat image;
        ZrMetadata metadata;
        if (!decodeImageFile(path, image, metadata)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.data);
    }
    report(state);
}

void load(benchmark::State& state, const char* type) {
    const std::string path = files().path("source", type);
    for (auto _ : state) {
        cv::Mat bgra;
        ZrMetadata metadata;
        if (!loadOrientedImage(path, metadata, bgra)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(bgra.data);
    }
    report(state);
}

void encode(benchmark::State& state, const char* type) {
    const std::string path = files().path("written", type);
    for (auto _ : state) {
        if (!encodeImageFile(files().picture, files().metadata, path)) state.SkipWithError("encode failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    report(state);
}

void repeat(benchmark::internal::Benchmark* bench) {
    // Real time also counts waiting on the disk and work on other threads, which the main thread's
    // CPU time would miss.
    bench->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
}

}  // namespace

BENCHMARK_CAPTURE(decode, jpeg, ".jpg")->Apply(repeat);
BENCHMARK_CAPTURE(decode, png, ".png")->Apply(repeat);
BENCHMARK_CAPTURE(decode, heic, ".heic")->Apply(repeat);
BENCHMARK_CAPTURE(load, jpeg, ".jpg")->Apply(repeat);
BENCHMARK_CAPTURE(load, png, ".png")->Apply(repeat);
BENCHMARK_CAPTURE(load, heic, ".heic")->Apply(repeat);
BENCHMARK_CAPTURE(encode, jpeg, ".jpg")->Apply(repeat);
BENCHMARK_CAPTURE(encode, png, ".png")->Apply(repeat);
// The later Repetitions(3) replaces the 5 set by repeat, so it must follow Apply.
BENCHMARK_CAPTURE(encode, heic, ".heic")->Apply(repeat)->Iterations(1)->Repetitions(3);

BENCHMARK_MAIN();
