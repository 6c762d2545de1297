// The photo grid's first screen on a generated library of 12 MP JPEGs in an 800 x 600 window:
// the time from start to every visible cell showing its thumbnail, with an empty thumbnail
// cache (cold) and with the cache the cold run left (warm); and the whole library thumbnailed
// by Tessel's helpers against vipsthumbnail with as many processes; and the frame time while
// scrolling the warm grid. Prints figures and ratios;
// asserts nothing.
//
//   TESSEL_BENCH_PHOTOS=120 build/bench/library/tessel_library_bench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/base/Translations.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/ThumbnailLoader.h"
#include "app/shell/NavigationController.h"
#include "tests/app/VirtualDisplay.h"

namespace {

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;

int photoCount() {
    const char* value = std::getenv("TESSEL_BENCH_PHOTOS");
    return value ? std::max(1, std::atoi(value)) : 120;
}

int helperCount() {
    return std::clamp(QThread::idealThreadCount() / 2, 1, 6);
}

struct Library {
    QTemporaryDir root;
    QTemporaryDir cache;

    Library() {
        // Smooth like a photo, so that it encodes and decodes at a photo's speed; each photo
        // its own, so that no cache below us answers for another.
        for (int i = 0; i < photoCount(); ++i) {
            cv::Mat coarse(24, 32, CV_8UC3);
            cv::randu(coarse, cv::Scalar::all(0), cv::Scalar::all(255));
            cv::Mat photo;
            cv::resize(coarse, photo, {kPhotoWidth, kPhotoHeight}, 0, 0, cv::INTER_CUBIC);
            QString album = QString("Album%1").arg(i % 4);
            QDir(root.path()).mkpath(album);
            cv::imwrite(root.filePath(QString("%1/photo%2.jpg").arg(album).arg(i, 4, 10, QChar('0'))).toStdString(),
                        photo);
        }
    }

    void clearCache() { QDir(cache.path() + "/thumbnails").removeRecursively(); }
};

Library& library() {
    static Library instance;
    return instance;
}

bool waitFor(const std::function<bool()>& condition, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// The rows whose cells are on screen.
std::vector<int> visibleRows(MainViewController* grid) {
    std::vector<int> rows;
    QRect viewport = grid->grid()->viewport()->rect();
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->grid()->visualRect(grid->model()->index(row)).intersects(viewport)) rows.push_back(row);
    return rows;
}

// Milliseconds from start to a full first screen of thumbnails.
double firstScreenMs() {
    QElapsedTimer timer;
    timer.start();
    NavigationController window(library().root.path(), TESSEL_BINARY);
    window.resize(800, 600);
    window.show();
    window.start();
    MainViewController* grid = window.grid();
    bool full = waitFor(
        [&] {
            if (!window.library().isLoaded() || grid->model()->rowCount() == 0) return false;
            std::vector<int> rows = visibleRows(grid);
            if (rows.empty()) return false;
            for (int row : rows) {
                QModelIndex index = grid->model()->index(row);
                if (index.data(Qt::DecorationRole).value<QImage>().isNull() &&
                    !index.data(PhotoGridModel::FailedRole).toBool())
                    return false;
            }
            return true;
        },
        120);
    double elapsed = double(timer.nsecsElapsed()) / 1e6;
    return full ? elapsed : -1;
}

void BM_FirstScreenCold(benchmark::State& state) {
    for (auto _ : state) {
        library().clearCache();
        state.SetIterationTime(firstScreenMs() / 1000);
    }
}

void BM_FirstScreenWarm(benchmark::State& state) {
    firstScreenMs();  // fills the cache
    for (auto _ : state) state.SetIterationTime(firstScreenMs() / 1000);
}

// Scrolling the warm grid from the newest photo to the oldest, 40 points per frame: the time
// each frame's events and repaint take on the GUI thread.
void BM_ScrollFrame(benchmark::State& state) {
    firstScreenMs();  // fills the cache
    NavigationController window(library().root.path(), TESSEL_BINARY);
    window.resize(800, 600);
    window.show();
    window.start();
    waitFor([&] { return window.library().isLoaded() && window.grid()->model()->rowCount() > 0; }, 60);
    QScrollBar* scroll = window.grid()->grid()->verticalScrollBar();
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        scroll->setValue(scroll->maximum());
        QCoreApplication::processEvents();
        QElapsedTimer total;
        total.start();
        while (scroll->value() > 0) {
            QElapsedTimer frame;
            frame.start();
            scroll->setValue(scroll->value() - 40);
            QCoreApplication::processEvents();
            window.grid()->grid()->viewport()->repaint();
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        }
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9 / double(std::max<size_t>(1, frames.size())));
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["p95_ms"] = frames.empty() ? 0 : frames[size_t(0.95 * double(frames.size() - 1))];
    state.counters["max_ms"] = frames.empty() ? 0 : frames.back();
}

// Every photo of the library through the helpers, from an empty cache.
void BM_WholeLibraryTessel(benchmark::State& state) {
    for (auto _ : state) {
        library().clearCache();
        PhotoLibrary photos(library().root.path());
        photos.refresh();
        waitFor([&] { return photos.isLoaded(); }, 60);
        QElapsedTimer timer;
        timer.start();
        ThumbnailLoader loader(TESSEL_BINARY, helperCount());
        loader.setFlavor(ThumbnailFlavor::large);
        loader.setCapacity(int(photos.photos().size()) + 1);
        for (const Photo& photo : photos.photos()) loader.request(photo, false);
        waitFor([&] { return loader.outstanding() == 0; }, 600);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["photos"] = photoCount();
    state.counters["processes"] = helperCount();
}

// vipsthumbnail making the same 256-pixel thumbnails, the files split over as many processes.
void BM_WholeLibraryVips(benchmark::State& state) {
    if (QStandardPaths::findExecutable("vipsthumbnail").isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools; bench/run installs it)");
        return;
    }
    QStringList files;
    for (const QFileInfo& album : QDir(library().root.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& file : QDir(album.filePath()).entryInfoList({"*.jpg"}, QDir::Files))
            files << file.filePath();
    for (auto _ : state) {
        QTemporaryDir out;
        QElapsedTimer timer;
        timer.start();
        std::vector<std::unique_ptr<QProcess>> processes;
        int count = helperCount();
        for (int p = 0; p < count; ++p) {
            QStringList arguments{"--size", "256", "-o", out.path() + "/%s.png"};
            for (qsizetype i = p; i < files.size(); i += count) arguments << files[i];
            auto process = std::make_unique<QProcess>();
            process->start("vipsthumbnail", arguments);
            processes.push_back(std::move(process));
        }
        for (auto& process : processes) process->waitForFinished(600000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["processes"] = helperCount();
}

BENCHMARK(BM_FirstScreenCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreenWarm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeLibraryTessel)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeLibraryVips)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    test::VirtualDisplay display;
    std::string error;
    if (!display.ensure(&error)) {
        std::fprintf(stderr, "no display: %s\n", error.c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    installTranslations(QLocale(QLocale::English));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(library().cache.path()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
