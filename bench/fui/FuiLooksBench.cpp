// Opening the looks tool on a 24 MP photo with three filters on the stack, in a 1600 x 1000
// window on the real GL context: the time from the tap until every visible look cell shows its
// thumbnail, beside the engine's own floor for the same work (the thumbnail source refreshed,
// then the visible looks' thumbnails rendered in parallel). Prints figures; asserts nothing.
//
//   LooksToolOpen24MP      tap to all visible thumbnails shown (GUI thread, event loop running)
//   LooksEngineFloor24MP   refreshFilteredImageSource, then the visible looks in parallel

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "app/base/Bg.h"
#include "app/fui/Fui.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiDelegate.h"
#include "app/fui/FuiFilterLut.h"
#include "app/fui/FuiImage.h"
#include "app/fui/FuiWidget.h"
#include "app/shell/QtRenderContext.h"
#include "engine/api/Engine.h"
#include "gpu/RendererHolder.h"
#include "tests/app/VirtualDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kLooksTool = 1;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string writePhoto(const QTemporaryDir& dir) {
    cv::Mat coarse(48, 64, CV_8UC3);
    cv::randu(coarse, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat photo;
    cv::resize(coarse, photo, {kPhotoWidth, kPhotoHeight}, 0, 0, cv::INTER_CUBIC);
    std::string path = dir.filePath("photo.jpg").toStdString();
    cv::imwrite(path, photo);
    return path;
}

class RenderingDelegate : public FuiDelegate {
public:
    explicit RenderingDelegate(Engine& engine) : mEngine(engine) {}
    void requestRender() override { Bg::queue().sync([this] { mEngine.render(); }); }
    void showCropView(bool) override {}
    void showFuiTitle(const QString&) override {}
    FuiCropPreview* preview() override { return nullptr; }

private:
    Engine& mEngine;
};

struct Edit {
    Engine engine;
    RenderingDelegate delegate{engine};
    QWidget window;
    std::unique_ptr<Fui> fui;
    bool ready = false;
};

Edit& edit() {
    static Edit* instance = [] {
        auto* made = new Edit;
        static QTemporaryDir dir;
        std::string photo = writePhoto(dir);
        made->engine.setRenderer(RendererHolder::getRenderer());
        if (!Bg::queue().sync([&] { return made->engine.loadImage(photo); })) return made;
        made->engine.push("adjust", {{"contrast", 0.6}, {"saturation", 0.55}});
        made->engine.push("hdr", {{"macro", 0.5}, {"micro", 0.6}, {"top", 0.2}});
        made->engine.push("vignette", {{"val", 0.5}});
        made->delegate.requestRender();
        made->engine.finishRendering();
        made->window.resize(1600, 1000);
        made->fui = std::make_unique<Fui>(&made->window, &made->engine, &made->delegate);
        made->window.show();
        made->ready = true;
        return made;
    }();
    return *instance;
}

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
            bool all = !cells.empty() && std::all_of(cells.begin(), cells.end(), [&](FuiCellBase* cell) {
                return !cell->picture().isNull() && cell->picture() != placeholder;
            });
            if (all) {
                visible = static_cast<int>(cells.size());
                break;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        times.push_back(milliseconds(Clock::now() - tap));
        e.fui->closeWidget();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }
    state.counters["visible_looks"] = visible;
    state.counters["tap_to_all_shown_median_ms"] = median(times);
    std::printf("looks tool: %d x %d photo, 3 filters, %d visible looks at %d px: tap to all shown median %.1f ms, "
                "best %.1f ms (%zu openings)\n",
                kPhotoWidth, kPhotoHeight, visible, FuiFilterLut::thumbnailPixels(), median(times),
                *std::min_element(times.begin(), times.end()), times.size());
}
BENCHMARK(BM_LooksToolOpen24MP)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LooksEngineFloor24MP(benchmark::State& state) {
    Edit& e = edit();
    if (!e.ready) return state.SkipWithError("the photo did not load");
    // As many looks as the tool shows in the window.
    e.fui->openWidget(kLooksTool);
    int visible = static_cast<int>(visibleCells(e.fui->openWidgetView()->menuView()).size());
    e.fui->closeWidget();
    QThreadPool::globalInstance()->waitForDone();
    std::vector<int> ids;
    for (int i = 0; i < visible; ++i) ids.push_back(FuiFilterLut::FILTERS[static_cast<size_t>(i)].id);
    int side = FuiFilterLut::thumbnailPixels();
    std::vector<double> refresh, thumbs;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        Bg::queue().sync([&] { e.engine.refreshFilteredImageSource(side); });
        Clock::time_point refreshed = Clock::now();
        QtConcurrent::blockingMap(ids, [&](int id) { benchmark::DoNotOptimize(e.engine.getFilteredImage(id)); });
        refresh.push_back(milliseconds(refreshed - start));
        thumbs.push_back(milliseconds(Clock::now() - refreshed));
    }
    std::printf("engine floor: refresh %.1f ms + %d looks in parallel %.1f ms = %.1f ms (medians)\n",
                median(refresh), visible, median(thumbs), median(refresh) + median(thumbs));
    state.counters["floor_ms"] = median(refresh) + median(thumbs);
}
BENCHMARK(BM_LooksEngineFloor24MP)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    test::VirtualDisplay display;
    std::string error;
    if (!display.ensure(&error)) {
        std::fprintf(stderr, "no display: %s\n", error.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QtRenderContext::prepareApplication();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QString problem;
    auto context = QtRenderContext::create(Bg::queue(), &problem);
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", qPrintable(problem));
        return 1;
    }
    context->installRenderer();
    Bg::queue().sync([] { RendererHolder::createRenderer(); });
    std::printf("GL: %s\n", qPrintable(context->description()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Bg::queue().sync([] { edit().engine.setRenderer(nullptr); });
    RendererHolder::releaseRenderer();
    return 0;
}
