// What the display's colour conversion costs a preview frame: a 12 MP photo in a 1280 x 800
// editing screen, its frame drawn again and again on the real GL context and read back to
// finished pixels (the read-back the same either way), with the photo untagged (no conversion)
// and tagged Display P3 (the lookup table sampled in the same pass). Prints figures; asserts
// nothing.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/edit/EditViewController.h"
#include "bench/support/WindowBench.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrImageIO.h"

namespace {

using bench::Clock;
using bench::milliseconds;
using bench::percentile;
using bench::waitFor;

constexpr int kPhotoWidth = 4032;
constexpr int kPhotoHeight = 3024;
constexpr int kPaints = 120;

// The same smooth photo twice: untagged, and carrying the Display P3 profile.
struct Photos {
    std::string plain;
    std::string displayP3;
};
Photos writePhotos(const QTemporaryDir& dir) {
    Photos photos{dir.filePath("plain.jpg").toStdString(), dir.filePath("display-p3.jpg").toStdString()};
    bench::writeSmoothPhoto(photos.plain, kPhotoWidth, kPhotoHeight, 64);
    cv::Mat bgra;
    ZrMetadata metadata;
    loadOrientedImage(photos.plain, metadata, bgra);
    ZrMetadataBlocks blocks;
    blocks.icc = profileFromColorCodes({12, 13, 6, true});
    metadata.setBlocks(blocks);
    encodeImageFile(bgra, metadata, photos.displayP3);
    return photos;
}

struct PaintFigures {
    bool converted = false;
    double medianMs = 0;
    double p95Ms = 0;
};

bool measurePaints(const std::string& photo, PaintFigures* figures) {
    EditViewController window(QString::fromStdString(photo), QString(), [](Engine&, const QString&, const QString&,
                                                                           const EditSaving::Completion& done) {
        done(false, {}, "no saving in this benchmark");
    });
    window.resize(1280, 800);
    QSignalSpy colors(&window.session(), &PreviewSession::colorConversionReady);
    bool shown = false;
    QObject::connect(&window, &EditViewController::firstFrameShown, [&] { shown = true; });
    window.show();
    if (!waitFor([&] { return shown && colors.count() > 0; }, 60)) return false;
    Preview* preview = window.previewView();
    figures->converted = preview->colorLut() != nullptr;
    std::vector<double> paints;
    for (int i = 0; i < kPaints; ++i) {
        const Clock::time_point start = Clock::now();
        preview->grabFramebuffer();
        paints.push_back(milliseconds(Clock::now() - start));
    }
    figures->medianMs = percentile(paints, 0.5);
    figures->p95Ms = percentile(paints, 0.95);
    window.close();
    return true;
}

QTemporaryDir* gDir = nullptr;

void BM_PreviewPaintWithAndWithoutColourConversion(benchmark::State& state) {
    const Photos photos = writePhotos(*gDir);
    PaintFigures off, on;
    for (auto _ : state) {
        if (!measurePaints(photos.plain, &off) || !measurePaints(photos.displayP3, &on)) {
            state.SkipWithError("the editor showed no frame");
            return;
        }
    }
    state.counters["paint_median_off_ms"] = off.medianMs;
    state.counters["paint_median_on_ms"] = on.medianMs;
    std::printf("preview frame of a %d x %d photo in 1280 x 800, drawn and read back %d times:\n"
                "  untagged (conversion %s): median %.2f ms, 95th percentile %.2f ms\n"
                "  Display P3 (conversion %s): median %.2f ms, 95th percentile %.2f ms\n"
                "  ratio on / off (median): %.2f\n",
                kPhotoWidth, kPhotoHeight, kPaints, off.converted ? "on" : "off", off.medianMs, off.p95Ms,
                on.converted ? "on" : "off", on.medianMs, on.p95Ms, off.medianMs > 0 ? on.medianMs / off.medianMs : 0.0);
}
BENCHMARK(BM_PreviewPaintWithAndWithoutColourConversion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    WindowBench window(argv);
    if (!window.ready()) return 1;
    std::printf("GL: %s\n", qPrintable(window.glDescription()));
    QTemporaryDir dir;
    gDir = &dir;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
