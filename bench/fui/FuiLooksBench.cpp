// The tools on a 24 MP photo with three filters on the stack, in a 1600 x 1000 window on the
// real GL context, the preview drawing into an off-screen layer of the window's size less the
// bottom bar. Prints figures; asserts nothing.
//
//   LooksToolOpen24MP      tap on the looks tool to every visible look cell showing its thumbnail
//   LooksEngineFloor24MP   the engine's own part of that: refreshFilteredImageSource, then the
//                          visible looks' thumbnails in parallel
//   SliderDrag24MP         a scripted 2 s drag of the contrast slider (an input every 8 ms): input
//                          to finished frame, p50 and p95, frames rendered as the render loop does
//                          (a flag raised per request, coalesced while a frame renders)
//   EngineFrame24MP        the engine's interactive frame alone: setArgs, render, finish

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include "app/base/Bg.h"
#include "app/fui/Fui.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiControls.h"
#include "app/fui/FuiDelegate.h"
#include "app/fui/FuiFilterLut.h"
#include "app/fui/FuiImage.h"
#include "app/fui/FuiWidget.h"
#include "app/shell/QtRenderContext.h"
#include "engine/api/Engine.h"
#include "gpu/GlRenderer.h"
#include "gpu/OffscreenLayer.h"
#include "gpu/RendererHolder.h"

#include "bench/support/WindowBench.h"

namespace {

using bench::Clock;
using bench::milliseconds;
using bench::percentile;
constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
// The position of the looks tool as Fui::openWidget takes it.
constexpr int kLooksTool = 1;

std::string writePhoto(const QTemporaryDir& dir) {
    std::string path = dir.filePath("photo.jpg").toStdString();
    bench::writeSmoothPhoto(path, kPhotoWidth, kPhotoHeight, 64);
    return path;
}

// Frames on the background queue, one at a time, requests coalesced while one renders; each
// frame waits until the GPU has finished it, so its end is when its pixels exist.
class RenderingDelegate : public FuiDelegate {
public:
    struct Frame {
        Clock::time_point start;
        Clock::time_point finish;
    };

    // Keeps a reference: the engine has to outlive the delegate and the frames it has queued.
    explicit RenderingDelegate(Engine& engine) : mEngine(engine) {}
    void requestRender() override {
        // exchange returns the old value. If it was true, a queued frame has not begun yet and
        // will pick up the newest state, so another one would be wasted.
        if (mRequested.exchange(true)) return;
        Bg::queue().async([this] {
            // Cleared before rendering starts, so that a change made while this frame renders
            // queues a further frame. Clearing it afterwards would swallow that request, and the
            // last change of a drag might not be drawn.
            mRequested = false;
            Frame frame{Clock::now(), {}};
            mEngine.render();
            mEngine.finishRendering();
            frame.finish = Clock::now();
            // Frames are added on the queue's thread and taken on the caller's, so both sides hold
            // the mutex. It is locked after the rendering, which it therefore does not hold up.
            std::lock_guard lock(mMutex);
            mFrames.push_back(frame);
        });
    }
    void showCropView(bool) override {}
    void showFuiTitle(const QString&) override {}
    FuiCropPreview* preview() override { return nullptr; }

    std::vector<Frame> takeFrames() {
        // An empty task that waits its turn: once it has run, the frames requested before it are
        // finished and recorded. Without it the last frames of a drag would be missing from the
        // result.
        Bg::queue().sync([] {});
        std::lock_guard lock(mMutex);
        return std::exchange(mFrames, {});
    }

private:
    Engine& mEngine;
    std::atomic<bool> mRequested{false};
    std::mutex mMutex;
    std::vector<Frame> mFrames;
};

constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;

// The order of the members matters: delegate is initialised with a reference to engine, so engine
// comes first. fui comes after the window, the engine and the delegate, whose addresses it is
// given.
struct Edit {
    Engine engine;
    std::unique_ptr<gpu::OffscreenLayer> layer;
    RenderingDelegate delegate{engine};
    QWidget window;
    std::unique_ptr<Fui> fui;
    bool ready = false;
};

// Builds the setup on the first call and hands the same one to each case, so a case must leave the
// filter stack and the tools as it found them. The object is not deleted, and main detaches the
// renderer by hand. If the photo fails to load, ready stays false and the cases skip themselves.
// The renderer must exist before the first call.
Edit& edit() {
    static Edit* instance = [] {
        auto* made = new Edit;
        static QTemporaryDir dir;
        std::string photo = writePhoto(dir);
        auto* renderer = static_cast<gpu::GlRenderer*>(RendererHolder::getRenderer());
        made->layer = std::make_unique<gpu::OffscreenLayer>(Bg::queue(), ZrSize{kWindowWidth, kWindowHeight - 48});
        // Done on the queue, where the frames are rendered, so that the layer does not change in
        // the middle of one.
        Bg::queue().sync([&] { renderer->setLayer(made->layer.get()); });
        made->engine.setRenderer(renderer);
        if (!Bg::queue().sync([&] { return made->engine.loadImage(photo); })) return made;
        made->engine.push("adjust", {{"contrast", 0.6}, {"saturation", 0.55}});
        made->engine.push("hdr", {{"macro", 0.5}, {"micro", 0.6}, {"top", 0.2}});
        made->engine.push("vignette", {{"val", 0.5}});
        // Renders one frame, waits for it and throws its times away, so that the cost of the very
        // first frame falls on no measurement.
        made->delegate.requestRender();
        made->delegate.takeFrames();
        made->window.resize(kWindowWidth, kWindowHeight);
        made->fui = std::make_unique<Fui>(&made->window, &made->engine, &made->delegate);
        made->window.show();
        made->ready = true;
        return made;
    }();
    return *instance;
}

// The menu's own list can hold cells that lie outside the viewport; those are left out here, since
// nobody sees them and waiting for their pictures would lengthen the time.
std::vector<FuiCellBase*> visibleCells(FuiMenuView* menu) {
    std::vector<FuiCellBase*> cells;
    for (FuiCellBase* cell : menu->visibleCells())
        if (cell->geometry().intersects(menu->viewport()->rect())) cells.push_back(cell);
    return cells;
}

void BM_LooksToolOpen24MP(benchmark::State& state) {
    Edit& e = edit();
    if (!e.ready) return state.SkipWithError("the photo did not load");
    QImage placeholder = fuiPicture("thumb_placeholder");
    std::vector<double> times;
    int visible = 0;
    for (auto _ : state) {
        Clock::time_point tap = Clock::now();
        e.fui->openWidget(kLooksTool);
        FuiMenuView* menu = e.fui->openWidgetView()->menuView();
        for (;;) {
            std::vector<FuiCellBase*> cells = visibleCells(menu);
            // all_of is true for an empty list, so without the check for cells the clock would
            // stop before the menu had laid out any. QImage compares pixels, so a cell with its
            // own copy of the placeholder still counts as waiting.
            bool all = !cells.empty() && std::all_of(cells.begin(), cells.end(), [&](FuiCellBase* cell) {
                return !cell->picture().isNull() && cell->picture() != placeholder;
            });
            if (all) {
                visible = static_cast<int>(cells.size());
                break;
            }
            // Finished thumbnails reach the cells through the event loop, so it has to turn
            // between checks; the 1 ms limit keeps the checks close together.
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        times.push_back(milliseconds(Clock::now() - tap));
        e.fui->closeWidget();
        // Jobs still running for this opening would compete with the next one. They are waited for
        // first, and the events they posted are handled after that, outside the measured time.
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }
    state.counters["visible_looks"] = visible;
    state.counters["tap_to_all_shown_median_ms"] = percentile(times, 0.5);
    std::printf("looks tool: %d x %d photo, 3 filters, %d visible looks at %d px: tap to all shown median %.1f ms, "
                "best %.1f ms (%zu openings)\n",
                kPhotoWidth, kPhotoHeight, visible, FuiFilterLut::thumbnailPixels(), percentile(times, 0.5),
                *std::min_element(times.begin(), times.end()), times.size());
}
BENCHMARK(BM_LooksToolOpen24MP)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LooksEngineFloor24MP(benchmark::State& state) {
    Edit& e = edit();
    if (!e.ready) return state.SkipWithError("the photo did not load");
    // As many looks as the tool shows in the window.
    e.fui->openWidget(kLooksTool);
    // The cells are counted straight after opening; their pictures do not matter here. Closing the
    // tool and waiting for the pool then leaves the machine idle for the measurement.
    int visible = static_cast<int>(visibleCells(e.fui->openWidgetView()->menuView()).size());
    e.fui->closeWidget();
    QThreadPool::globalInstance()->waitForDone();
    std::vector<int> ids;
    // Takes the first entries of the table, as many as there are visible cells.
    for (int i = 0; i < visible; ++i) ids.push_back(FuiFilterLut::FILTERS[static_cast<size_t>(i)].id);
    int side = FuiFilterLut::thumbnailPixels();
    std::vector<double> refresh, thumbs;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        // The refresh must be complete before the thumbnails are made from it, and sync sees to
        // that. blockingMap then spreads the looks over the thread pool and returns when the last
        // is done, so the two times do not overlap.
        Bg::queue().sync([&] { e.engine.refreshFilteredImageSource(side); });
        Clock::time_point refreshed = Clock::now();
        QtConcurrent::blockingMap(ids, [&](int id) { benchmark::DoNotOptimize(e.engine.getFilteredImage(id)); });
        refresh.push_back(milliseconds(refreshed - start));
        thumbs.push_back(milliseconds(Clock::now() - refreshed));
    }
    // The two medians are taken separately, so their sum need not equal the time of any one pass.
    std::printf("engine floor: refresh %.1f ms + %d looks in parallel %.1f ms = %.1f ms (medians)\n",
                percentile(refresh, 0.5), visible, percentile(thumbs, 0.5), percentile(refresh, 0.5) + percentile(thumbs, 0.5));
    state.counters["floor_ms"] = percentile(refresh, 0.5) + percentile(thumbs, 0.5);
}
BENCHMARK(BM_LooksEngineFloor24MP)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// Set by BM_EngineFrame24MP and read by BM_SliderDrag24MP, which is registered after it. If a
// filter leaves the first out it stays 0, and the drag prints its ratio as 0.
double gEngineFrameMs = 0;

void BM_EngineFrame24MP(benchmark::State& state) {
    Edit& e = edit();
    if (!e.ready) return state.SkipWithError("the photo did not load");
    // A filter of its own for the arguments to change; the pop after the loop takes it off again,
    // so that the next case finds the shared stack of three.
    e.engine.push("adjust", {{"contrast", 0.5}});
    std::vector<double> times;
    int frame = 0;
    for (auto _ : state) {
        // Steps from 0.30 to 0.68 and starts again after 20 frames, so that two frames in a row
        // never have the same contrast.
        double contrast = 0.3 + 0.02 * (frame++ % 20);
        Clock::time_point start = Clock::now();
        Bg::queue().sync([&] {
            e.engine.setArgs({{"contrast", contrast}});
            e.engine.render();
            e.engine.finishRendering();
        });
        times.push_back(milliseconds(Clock::now() - start));
    }
    Bg::queue().sync([&] { e.engine.pop(); });
    gEngineFrameMs = percentile(times, 0.5);
    state.counters["frame_median_ms"] = gEngineFrameMs;
    std::printf("engine interactive frame (%d x %d drawable): median %.1f ms\n", kWindowWidth, kWindowHeight - 48,
                gEngineFrameMs);
}
BENCHMARK(BM_EngineFrame24MP)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SliderDrag24MP(benchmark::State& state) {
    Edit& e = edit();
    if (!e.ready) return state.SkipWithError("the photo did not load");
    constexpr double kDragSeconds = 2.0;
    std::vector<double> latencies;
    size_t frameCount = 0;
    size_t inputCount = 0;
    std::vector<double> frameTimes;
    for (auto _ : state) {
        e.fui->openWidget(3);
        e.fui->openWidgetView()->openControl(0);
        auto* slider = dynamic_cast<FuiSlider*>(e.fui->openWidgetView()->openControlView());
        if (!slider) return state.SkipWithError("no contrast slider");
        // Drops the frames that opening the tool and its control caused, so that just those of the
        // drag are counted.
        e.delegate.takeFrames();
        std::vector<Clock::time_point> inputs;
        QElapsedTimer elapsed;
        QTimer input;
        QEventLoop loop;
        input.setTimerType(Qt::PreciseTimer);
        QObject::connect(&input, &QTimer::timeout, [&] {
            double t = elapsed.elapsed() / 1000.0;
            if (t >= kDragSeconds) {
                input.stop();
                loop.quit();
                return;
            }
            // Stamped before the slider is moved: the move can queue a frame that starts on the
            // other thread before userSetValue returns, and a later stamp would rule that frame
            // out as the one showing this input.
            inputs.push_back(Clock::now());
            // One full swing a second between 0.1 and 0.9, computed from the elapsed time, so that
            // a late timer tick does not slow the movement.
            slider->sliderView()->userSetValue(0.5 + 0.4 * std::sin(2 * M_PI * t));
        });
        elapsed.start();
        input.start(8);
        // The event loop as the application runs it: asleep between events.
        loop.exec();
        // Waits for the frames still queued, so that the last inputs find theirs too.
        std::vector<RenderingDelegate::Frame> frames = e.delegate.takeFrames();
        // An input is shown by the first frame that started after it.
        for (Clock::time_point at : inputs) {
            // Coalesced inputs share a frame. With inputs at 0 and 8 ms and frames running from 1
            // to 13 and from 13 to 25 ms, the latencies are 13 and 17 ms: the first frame started
            // too early to show the second input.
            auto frame = std::find_if(frames.begin(), frames.end(),
                                      [&](const RenderingDelegate::Frame& f) { return f.start >= at; });
            if (frame != frames.end()) latencies.push_back(milliseconds(frame->finish - at));
        }
        frameCount = frames.size();
        for (const RenderingDelegate::Frame& frame : frames) frameTimes.push_back(milliseconds(frame.finish - frame.start));
        inputCount = inputs.size();
        slider->onCancel();
        e.fui->closeWidget();
        // Discards the frames caused by closing the tool, so that the shared delegate is left
        // empty.
        e.delegate.takeFrames();
    }
    double p50 = percentile(latencies, 0.5);
    double p95 = percentile(latencies, 0.95);
    state.counters["input_to_frame_p50_ms"] = p50;
    state.counters["input_to_frame_p95_ms"] = p95;
    std::printf("contrast drag, %.0f s: %zu inputs, %zu frames (each %.1f ms median, %.1f ms p95); input to finished "
                "frame p50 %.1f ms, p95 %.1f ms (p95 / engine frame = %.2f)\n",
                kDragSeconds, inputCount, frameCount, percentile(frameTimes, 0.5), percentile(frameTimes, 0.95), p50, p95,
                gEngineFrameMs > 0 ? p95 / gEngineFrameMs : 0.0);
}
BENCHMARK(BM_SliderDrag24MP)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    WindowBench window(argv);
    if (!window.ready()) return 1;
    // The renderer is made on the queue that will draw with it, and before any case runs, because
    // edit() fetches it.
    Bg::queue().sync([] { RendererHolder::createRenderer(); });
    std::printf("GL: %s\n", qPrintable(window.glDescription()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The shared setup outlives main, so its links are cut here while the queue still runs: first
    // the engine lets go of the renderer, then the renderer of the layer.
    Bg::queue().sync([] {
        edit().engine.setRenderer(nullptr);
        static_cast<gpu::GlRenderer*>(RendererHolder::getRenderer())->setLayer(nullptr);
    });
    return 0;
}
