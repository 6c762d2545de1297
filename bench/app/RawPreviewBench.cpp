// A 24 MP camera raw file (a DNG the tests' writer makes, with a 750 x 500 preview before the raw
// image, as cameras store them): the time to the editor's first preview frame and to the grid's
// thumbnail from the embedded preview, on the real GL context, against LibRaw's own tools on the
// same file as whole processes (dcraw_emu developing it with the camera's white balance into the
// same wide-gamut space, simple_dcraw -e extracting the preview). Tessel's figures include its
// process's share only where said. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "app/edit/EditViewController.h"
#include "app/library/ThumbnailDecoder.h"
#include "bench/support/WindowBench.h"
#include "tests/support/DngWriter.h"

namespace {

using bench::Clock;
using bench::milliseconds;
using bench::percentile;
using bench::waitFor;

constexpr int kRuns = 5;

std::string writeDng(const QTemporaryDir& dir) {
    test::DngScene scene;
    // 6000 x 4000 photosites in 250-photosite patches.
    scene.camera = test::patchScene(24, 16, 250, {{0.2, 0.3, 0.4}, {0.6, 0.2, 0.1}, {0.1, 0.5, 0.2}, {0.8, 0.8, 0.7}});
    scene.preview = true;
    const std::vector<uint8_t> bytes = test::dngBytes(scene);
    const std::string path = dir.filePath("photo.dng").toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

double firstFrameMs(const std::string& path) {
    const Clock::time_point start = Clock::now();
    EditViewController window(QString::fromStdString(path), QString(), [](Engine&, const QString&, const QString&,
                                                                          const EditSaving::Completion& done) {
        done(false, {}, "no saving in this benchmark");
    });
    window.resize(1280, 800);
    bool shown = false;
    QObject::connect(&window, &EditViewController::firstFrameShown, [&] { shown = true; });
    window.show();
    if (!waitFor([&] { return shown; }, 120)) return -1;
    const double elapsed = milliseconds(Clock::now() - start);
    window.close();
    return elapsed;
}

// A whole process's wall time in milliseconds, -1 when it fails.
double processMs(const std::string& command) {
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return milliseconds(Clock::now() - start);
}

std::string gPhoto;
std::string gFolder;

void BM_RawFirstFrameAndThumbnail(benchmark::State& state) {
    std::vector<double> frames, thumbnails, develops, extracts;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            frames.push_back(firstFrameMs(gPhoto));
            const Clock::time_point start = Clock::now();
            ThumbnailImage thumbnail = decodeThumbnail(QFile::encodeName(QString::fromStdString(gPhoto)), 256);
            thumbnails.push_back(thumbnail.outcome == ThumbnailImage::Outcome::made ? milliseconds(Clock::now() - start) : -1);
            develops.push_back(processMs("dcraw_emu -w -o 2 -Z - '" + gPhoto + "' > /dev/null 2>&1"));
            extracts.push_back(processMs("cd '" + gFolder + "' && simple_dcraw -e photo.dng > /dev/null 2>&1"));
        }
    }
    const double frame = percentile(frames, 0.5), thumb = percentile(thumbnails, 0.5);
    const double develop = percentile(develops, 0.5), extract = percentile(extracts, 0.5);
    state.counters["first_frame_ms"] = frame;
    state.counters["thumbnail_ms"] = thumb;
    std::printf("24 MP DNG, medians of %d runs:\n"
                "  Tessel, editor opened to its first preview frame (in process, 1280 x 800): %.0f ms\n"
                "  dcraw_emu -w -o 2, the whole development to a PPM (a process): %.0f ms  ratio %.2f\n"
                "  Tessel, the grid's 256 px thumbnail from the embedded preview (in the helper's code): %.1f ms\n"
                "  simple_dcraw -e, the preview extracted to a file (a process): %.1f ms  ratio %.2f\n",
                kRuns, frame, develop, develop > 0 ? frame / develop : 0.0, thumb, extract,
                extract > 0 ? thumb / extract : 0.0);
}
BENCHMARK(BM_RawFirstFrameAndThumbnail)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    WindowBench window(argv);
    if (!window.ready()) return 1;
    if (std::system("command -v dcraw_emu >/dev/null && command -v simple_dcraw >/dev/null") != 0) {
        std::fprintf(stderr, "LibRaw's tools are missing: apt-get install libraw-bin\n");
        return 1;
    }
    QTemporaryDir dir;
    gFolder = dir.path().toStdString();
    gPhoto = writeDng(dir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
