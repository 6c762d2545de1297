// The editing screen on a 24 MP photo in a 1600 x 1000 window on the real GL context: the time
// from choosing the photo in the grid to the first finished frame, the latency from a slider
// change to the frame that shows it (a scripted drag, one change per 16 ms), the engine's own
// frame for comparison, the full-resolution save against `tessel apply` of the same recipe, and
// the peak memory.
// Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "app/base/Bg.h"
#include "app/base/Translations.h"
#include "app/edit/EditViewController.h"
#include "app/fui/Fui.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiSliderView.h"
#include "app/fui/FuiTranslations.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoLibrary.h"
#include "app/shell/NavigationController.h"
#include "app/shell/QtRenderContext.h"
#include "engine/api/Engine.h"
#include "gpu/RendererHolder.h"

#include "bench/support/WindowBench.h"

namespace {

using bench::Clock;
using bench::milliseconds;
using bench::percentile;
using bench::waitFor;

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
// 90 changes with a 16 ms pause after each make a drag of at least 1.44 s.
constexpr int kDragSteps = 90;
constexpr int kDragIntervalMs = 16;

void writePhoto(const QString& path) {
    bench::writeSmoothPhoto(path.toStdString(), kPhotoWidth, kPhotoHeight, 72);
}

// Returns the first descendant with this accessible name that is not hidden inside root, so a
// hidden control of the same name is passed over; nullptr if there is none.
QWidget* findNamed(QWidget* root, const QString& name) {
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (widget->accessibleName() == name && widget->isVisibleTo(root)) return widget;
    return nullptr;
}

// Delivers the press and the release straight to the widget, without the window system, and both
// handlers have run when sendEvent returns. The events they queued are then processed, so the
// caller can look for controls that the click brought up.
void click(QWidget* widget) {
    QMouseEvent press(QEvent::MouseButtonPress, widget->rect().center(), widget->mapToGlobal(widget->rect().center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A release reports the buttons still held after it, hence NoButton here where the press has
    // LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, widget->rect().center(),
                        widget->mapToGlobal(widget->rect().center()), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
    QApplication::processEvents();
}

struct Figures {
    double openToFirstFrameMs = 0;
    double dragMedianMs = 0;
    double dragP95Ms = 0;
    int dragChanges = 0;
    int dragFrames = 0;
    double engineFrameMs = 0;
    double saveMs = 0;
    double applyMs = 0;
    double peakMiB = 0;
};

bool run(Figures* figures) {
    QTemporaryDir library;
    QTemporaryDir work;
    writePhoto(library.filePath("photo.jpg"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work.filePath("cache")));
    NavigationController window(library.path(), TESSEL_BINARY);
    window.resize(1600, 1000);
    window.show();
    window.start();
    if (!waitFor([&] { return window.library().isLoaded(); }, 60)) return false;

    Clock::time_point chosen = Clock::now();
    window.grid()->openRow(0);
    if (!waitFor([&] { return window.editor() != nullptr; }, 60)) return false;
    EditViewController* editor = window.editor();
    Clock::time_point firstFrame;
    bool shown = false;
    QObject::connect(editor, &EditViewController::firstFrameShown, [&] {
        firstFrame = Clock::now();
        shown = true;
    });
    if (!waitFor([&] { return shown; }, 60)) return false;
    figures->openToFirstFrameMs = milliseconds(firstFrame - chosen);

    std::vector<PreviewLayer::FrameInfo> frames;
    QObject::connect(editor->previewView(), &Preview::frameShown,
                     [&](const PreviewLayer::FrameInfo& frame) { frames.push_back(frame); });
    QWidget* adjust = findNamed(editor, "Adjust");
    if (!adjust) return false;
    click(adjust);
    QWidget* exposure = findNamed(editor, "Exposure");
    if (!exposure) return false;
    click(exposure);
    FuiSliderView* slider = nullptr;
    for (FuiSliderView* candidate : editor->findChildren<FuiSliderView*>())
        if (candidate->isVisibleTo(editor)) slider = candidate;
    if (!slider) return false;
    waitFor([] { return false; }, 0.5);
    frames.clear();

    std::vector<Clock::time_point> changes;
    for (int i = 0; i < kDragSteps; ++i) {
        slider->userSetValue(0.5 + 0.4 * std::sin(i * 0.1));
        changes.push_back(Clock::now());
        waitFor([] { return false; }, kDragIntervalMs / 1000.0);
    }
    waitFor([] { return false; }, 0.5);
    std::vector<double> latencies;
    for (Clock::time_point change : changes) {
        auto frame = std::find_if(frames.begin(), frames.end(),
                                  [&](const PreviewLayer::FrameInfo& f) { return f.taken >= change; });
        if (frame != frames.end()) latencies.push_back(milliseconds(frame->shown - change));
    }
    figures->dragChanges = static_cast<int>(changes.size());
    figures->dragFrames = static_cast<int>(frames.size());
    figures->dragMedianMs = percentile(latencies, 0.5);
    figures->dragP95Ms = percentile(latencies, 0.95);

    // The engine's own interactive frame at this size: a changed argument rendered at once.
    std::vector<double> engineFrames;
    Engine& engine = editor->engine();
    for (int i = 0; i < 20; ++i) {
        engine.setArgs({{"exposure", 0.3 + 0.01 * i}});
        Clock::time_point start = Clock::now();
        Bg::queue().sync([&] {
            engine.render();
            engine.finishRendering();
        });
        engineFrames.push_back(milliseconds(Clock::now() - start));
    }
    figures->engineFrameMs = percentile(engineFrames, 0.5);
    click(findNamed(editor, qtTrId("fui_ok")));

    QString recipe = work.filePath("recipe.json");
    if (!editor->exportRecipe(recipe)) return false;
    Clock::time_point saveStart = Clock::now();
    std::string saved = Bg::queue().sync([&] { return engine.saveImage({work.filePath("saved.jpg").toStdString()}).saved; }) ? "ok" : "";
    figures->saveMs = milliseconds(Clock::now() - saveStart);
    if (saved.empty()) return false;
    std::string command = std::string(TESSEL_BINARY) + " apply --recipe '" + recipe.toStdString() + "' '" +
                          library.filePath("photo.jpg").toStdString() + "' -o '" +
                          work.filePath("applied.jpg").toStdString() + "' >/dev/null 2>&1";
    Clock::time_point applyStart = Clock::now();
    if (std::system(command.c_str()) != 0) return false;
    figures->applyMs = milliseconds(Clock::now() - applyStart);
    // The whole process at its peak (the interface, the GL driver and the engine's copies).
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    figures->peakMiB = usage.ru_maxrss / 1024.0;
    return true;
}

void BM_EditScreen24MP(benchmark::State& state) {
    Figures figures;
    for (auto _ : state) {
        if (!run(&figures)) {
            state.SkipWithError("the editing screen did not get through the script");
            return;
        }
    }
    state.counters["open_to_first_frame_ms"] = figures.openToFirstFrameMs;
    state.counters["drag_to_frame_p50_ms"] = figures.dragMedianMs;
    state.counters["drag_to_frame_p95_ms"] = figures.dragP95Ms;
    state.counters["engine_frame_ms"] = figures.engineFrameMs;
    // The last ratio divides by 6000 x 4000 x 4 bytes, about 91.6 MiB: a peak of 916 MiB prints as
    // 10.0 x. The other ratios print 0 when their divisor was not measured.
    std::printf(
        "edit screen: %d x %d JPEG, 1600 x 1000 window: grid choice to first frame %.0f ms; slider drag "
        "(%d changes, %d frames) change to frame p50 %.1f ms, p95 %.1f ms; engine frame %.1f ms "
        "(p95 / engine frame %.2f); full-resolution save %.0f ms in the window's engine, tessel apply "
        "of the same recipe %.0f ms (ratio %.2f, apply includes decoding); peak resident memory %.0f MiB "
        "(%.1f x the photo's BGRA size)\n",
        kPhotoWidth, kPhotoHeight, figures.openToFirstFrameMs, figures.dragChanges, figures.dragFrames,
        figures.dragMedianMs, figures.dragP95Ms, figures.engineFrameMs,
        figures.engineFrameMs > 0 ? figures.dragP95Ms / figures.engineFrameMs : 0.0, figures.saveMs, figures.applyMs,
        figures.applyMs > 0 ? figures.saveMs / figures.applyMs : 0.0, figures.peakMiB,
        figures.peakMiB / (kPhotoWidth * kPhotoHeight * 4.0 / (1024 * 1024)));
}
// One iteration is one pass through the whole script; the time the library reports for it includes
// making the photo and the pauses, so the counters hold the useful figures.
BENCHMARK(BM_EditScreen24MP)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    WindowBench window(argv);
    if (!window.ready()) return 1;
    // The script finds the controls by their English names.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
