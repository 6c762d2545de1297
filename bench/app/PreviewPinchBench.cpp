// A scripted touchpad pinch on a 12 MP photo in a 1280 x 800 editing screen, on the real GL
// context: how many frames reach the screen, how long the GUI thread is ever stuck, and how long
// a zoom change takes to show. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTimer>

#include "app/edit/EditViewController.h"
#include "app/shell/QtRenderContext.h"
#include "app/base/Bg.h"
#include "gpu/RendererHolder.h"

#include "bench/support/WindowBench.h"

namespace {

using bench::Clock;
using bench::milliseconds;
using bench::percentile;
using bench::waitFor;

constexpr int kPhotoWidth = 4032;
constexpr int kPhotoHeight = 3024;
constexpr double kPinchSeconds = 2.0;
// Touchpads report a pinch about this often.
constexpr int kInputIntervalMs = 8;
// One refresh at 60 Hz: a GUI stall longer than this can drop a frame.
constexpr double kFrameMs = 1000.0 / 60;

std::string writePhoto(const QTemporaryDir& dir) {
    std::string path = dir.filePath("photo.jpg").toStdString();
    bench::writeSmoothPhoto(path, kPhotoWidth, kPhotoHeight, 64);
    return path;
}

struct PinchFigures {
    double framesPerSecond = 0;
    double longestStallMs = 0;
    double stallP99Ms = 0;
    int stallsOverFrame = 0;
    double latencyMedianMs = 0;
    double latencyP95Ms = 0;
    int frames = 0;
    int changes = 0;
};

// waitForPixels: every shown frame waits until the GPU has drawn it (glFinish), so that the
// latency is to finished pixels; that wait then stalls the GUI thread too.
bool runPinch(const std::string& photo, bool waitForPixels, PinchFigures* figures) {
    EditViewController window(QString::fromStdString(photo), QString(), [](Engine&, const QString&, const QString&,
                                                                           const EditSaving::Completion& done) {
        done(false, {}, "no saving in this benchmark");
    });
    window.resize(1280, 800);
    bool shown = false;
    std::vector<PreviewLayer::FrameInfo> frames;
    QObject::connect(&window, &EditViewController::firstFrameShown, [&] { shown = true; });
    QObject::connect(window.previewView(), &Preview::frameShown, [&](PreviewLayer::FrameInfo frame) {
        if (waitForPixels) {
            glFinish();
            frame.shown = Clock::now();
        }
        frames.push_back(frame);
    });
    window.show();
    if (!waitFor([&] { return shown; }, 60)) return false;
    frames.clear();

    // The GUI thread's responsiveness: the longest gap between ticks of a 1 ms timer.
    Clock::time_point lastTick = Clock::now();
    std::vector<double> gaps;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        Clock::time_point now = Clock::now();
        gaps.push_back(milliseconds(now - lastTick));
        lastTick = now;
    });

    Preview* preview = window.previewView();
    QPointF centre(preview->width() * 0.4, preview->height() * 0.6);
    auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                                  preview->mapToGlobal(centre), value, {});
        QApplication::sendEvent(preview, &event);
    };

    std::vector<Clock::time_point> changes;
    double scale = 1;
    QElapsedTimer elapsed;
    QTimer input;
    input.setTimerType(Qt::PreciseTimer);
    QObject::connect(&input, &QTimer::timeout, [&] {
        double t = elapsed.elapsed() / 1000.0;
        if (t >= kPinchSeconds) {
            send(Qt::EndNativeGesture, 0);
            input.stop();
            return;
        }
        // In and out between 1 and 3 twice a second.
        double target = 2 - std::cos(2 * M_PI * t * 2);
        send(Qt::ZoomNativeGesture, target / scale - 1);
        scale = target;
        changes.push_back(Clock::now());
    });

    send(Qt::BeginNativeGesture, 0);
    lastTick = Clock::now();
    watchdog.start(1);
    elapsed.start();
    input.start(kInputIntervalMs);
    waitFor([&] { return !input.isActive(); }, kPinchSeconds + 10);
    Clock::time_point end = Clock::now();
    // Frames still in flight at the end are shown within a few frame times.
    waitFor([&] { return false; }, 0.3);
    watchdog.stop();

    // A change is shown by the first frame whose drawable was taken after it.
    std::vector<double> latencies;
    for (Clock::time_point change : changes) {
        auto frame = std::find_if(frames.begin(), frames.end(),
                                  [&](const PreviewLayer::FrameInfo& f) { return f.taken >= change; });
        if (frame != frames.end()) latencies.push_back(milliseconds(frame->shown - change));
    }
    int framesInPinch = static_cast<int>(std::count_if(
        frames.begin(), frames.end(), [&](const PreviewLayer::FrameInfo& f) { return f.shown <= end; }));
    figures->frames = framesInPinch;
    figures->changes = static_cast<int>(changes.size());
    figures->framesPerSecond = framesInPinch / kPinchSeconds;
    figures->longestStallMs = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    figures->stallP99Ms = percentile(gaps, 0.99);
    figures->stallsOverFrame = static_cast<int>(
        std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > kFrameMs; }));
    figures->latencyMedianMs = percentile(latencies, 0.5);
    figures->latencyP95Ms = percentile(latencies, 0.95);
    window.close();
    return true;
}

std::string gPhoto;

void report(benchmark::State& state, const char* what, const PinchFigures& figures) {
    state.counters["frames_per_s"] = figures.framesPerSecond;
    state.counters["gui_longest_stall_ms"] = figures.longestStallMs;
    state.counters["gui_stall_p99_ms"] = figures.stallP99Ms;
    state.counters["zoom_to_frame_median_ms"] = figures.latencyMedianMs;
    state.counters["zoom_to_frame_p95_ms"] = figures.latencyP95Ms;
    std::printf(
        "%s: %d x %d photo, 1280 x 800 window, %.0f s: %d frames shown for %d zoom changes "
        "(%.1f frames/s, %.2f changes per frame); GUI thread's longest stall %.1f ms (99th "
        "percentile %.1f ms, %d stalls over %.1f ms); zoom change to frame: median %.1f ms, "
        "95th percentile %.1f ms\n",
        what, kPhotoWidth, kPhotoHeight, kPinchSeconds, figures.frames, figures.changes,
        figures.framesPerSecond, figures.frames > 0 ? double(figures.changes) / figures.frames : 0.0,
        figures.longestStallMs, figures.stallP99Ms, figures.stallsOverFrame, kFrameMs,
        figures.latencyMedianMs, figures.latencyP95Ms);
}

// Frames per second and the GUI thread's stalls as the application runs; the latency is to the
// frame's drawing being issued on the GUI thread.
void BM_ScriptedPinch12MP(benchmark::State& state) {
    PinchFigures figures;
    for (auto _ : state) {
        if (!runPinch(gPhoto, false, &figures)) {
            state.SkipWithError("the viewer showed no frame");
            return;
        }
    }
    report(state, "pinch", figures);
}
BENCHMARK(BM_ScriptedPinch12MP)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The latency to finished pixels in the widget's framebuffer (only this figure is meaningful
// here: the wait for the pixels stalls the GUI thread on purpose).
void BM_ScriptedPinch12MPToPixels(benchmark::State& state) {
    PinchFigures figures;
    for (auto _ : state) {
        if (!runPinch(gPhoto, true, &figures)) {
            state.SkipWithError("the viewer showed no frame");
            return;
        }
    }
    report(state, "pinch, waiting for pixels", figures);
}
BENCHMARK(BM_ScriptedPinch12MPToPixels)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    WindowBench window(argv);
    if (!window.ready()) return 1;
    std::printf("GL: %s\n", qPrintable(window.glDescription()));
    QTemporaryDir dir;
    gPhoto = writePhoto(dir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
