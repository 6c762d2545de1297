// The grid's order, search and grouping on a large library, in a real window: the time each
// takes on the GUI thread, from the call to the first painted screen of the new rows: a search
// that keeps every photo and one that keeps a few, back to all photos, by name, back by date,
// grouped by day and back, and the orders again with every photo selected (the selection is
// carried over). Prints figures; asserts nothing.
//
//   tessel_make_library small /tmp/library-100k 100000 1000
//   build/bench/library/tessel_grid_order_bench /tmp/library-100k

#include <cstdio>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>

#include "app/base/Translations.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/ThumbnailLoader.h"
#include "tests/app/VirtualDisplay.h"

namespace {

// Runs the step, then the events it queued (the view's delayed layout among them), then one paint.
double timed(MainViewController& grid, const std::function<void()>& step) {
    QElapsedTimer clock;
    clock.start();
    step();
    QCoreApplication::processEvents();
    grid.grid()->viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

bool waitFor(const std::function<bool()>& condition, int seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    test::VirtualDisplay display;
    std::string error;
    if (!display.ensure(&error)) {
        std::fprintf(stderr, "no display: %s\n", error.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    installTranslations();
    PhotoLibrary library(QString::fromLocal8Bit(argv[1]), TESSEL_BINARY);
    ThumbnailLoader thumbnails(TESSEL_BINARY, 2);
    MainViewController grid(library, thumbnails);
    grid.resize(1280, 800);
    grid.show();
    QElapsedTimer listing;
    listing.start();
    grid.start();
    if (!waitFor([&] { return library.isLoaded() && grid.model()->rowCount() > 0; }, 600)) {
        std::fprintf(stderr, "the library was not listed\n");
        return 1;
    }
    const int photos = grid.model()->rowCount();
    std::printf("photos listed                         %8d in %.0f ms\n", photos, double(listing.elapsed()));

    struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"search \"I\" (every photo)", [&] { grid.setSearchText("I"); }},
        {"search \"IMG_0123\" (a few)", [&] { grid.setSearchText("IMG_0123"); }},
        {"search cleared", [&] { grid.setSearchText(""); }},
        {"sort by name", [&] { grid.setSort(GridSort::name); }},
        {"sort by date", [&] { grid.setSort(GridSort::date); }},
        {"group by day", [&] { grid.setGroupByDay(true); }},
        {"ungrouped", [&] { grid.setGroupByDay(false); }},
        {"select all (Ctrl+A)", [&] { grid.grid()->selectAll(); }},
        {"sort by name with all selected", [&] { grid.setSort(GridSort::name); }},
        {"sort by date with all selected", [&] { grid.setSort(GridSort::date); }},
    };
    for (const Step& step : steps) {
        double ms = timed(grid, step.run);
        std::printf("%-36s %8.1f ms  (%d rows)\n", step.name, ms, grid.model()->rowCount());
    }
    return 0;
}
