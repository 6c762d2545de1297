#include "app/fui/FuiFilterLut.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

#include "app/fui/FuiDim.h"
#include "app/base/Bg.h"
#include "app/base/QtImage.h"
#include "engine/filters/ZrChoices.h"

// The engine's menu table, which the command line's names read too.
const std::vector<FuiNamedId> FuiFilterLut::FILTERS = [] {
    std::vector<FuiNamedId> filters;
    for (const ZrMenuEntry& entry : lookMenu()) filters.push_back({entry.id, entry.name});
    return filters;
}();

int FuiFilterLut::thumbnailPixels() {
    QScreen* screen = QGuiApplication::primaryScreen();
    double scale = screen ? screen->devicePixelRatio() : 1.0;
    // Rounded to whole pixels: a side of 50 at ratio 1.25 is 62.5 and gives 63. Without a screen
    // the ratio counts as 1.
    return static_cast<int>(std::lround(FuiDim::thumbSize * scale));
}

void FuiFilterLut::filterOpened() {
    FuiFilter::filterOpened();
    if (!engine) return;
    // Worked out before the hop to the queue, so the screen is read on the calling thread.
    int side = thumbnailPixels();
    Engine* target = engine;
    // The source of the look thumbnails must be the current edit before the menu asks for any.
    Bg::queue().sync([target, side] { target->refreshFilteredImageSource(side); });
}

int FuiFilterLut::thumbIdForItem(int position) { return control(position).choice; }

QImage FuiFilterLut::thumbForId(int id) {
    if (!engine) return {};
    std::optional<ZrImage> thumbnail = engine->getFilteredImage(id);
    // The fetcher neither caches nor delivers a null image, so a later request renders again.
    return thumbnail ? toQImage(*thumbnail) : QImage();
}
