/*
 * Builds the looks menu from the engine's table and gets each look's thumbnail from the engine.
 * Opening the tool first refreshes the engine's thumbnail source and waits for it; after that a
 * menu position becomes a look id in thumbIdForItem, and thumbForId renders that id, on a pool
 * thread when FuiThumbFetcher asks.
 */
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

FuiFilterLut::FuiFilterLut() {
    image = "curve";
    title = qtTrId("fui_title_lut");
    filterName = "lut";
    menuType = FuiMenuType::thumbs;
    controlTitleStyle = ControlTitleStyle::none;
    prefetch = true;
    prePushControl = true;
    singleArg = true;
    singleSelection = true;
    argNames = {"val"};
    argDefaults = {{"val", 1.0}};
    for (const FuiNamedId& look : FILTERS)
        controls.push_back({FuiControlType::slider, QString(), QString::fromUtf8(look.name), {}});
}

void FuiFilterLut::prepareRenderArgs(FuiArgs& sent) {
    sent["id"] = static_cast<double>(FILTERS.at(static_cast<size_t>(controlIndex)).id);
}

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

int FuiFilterLut::thumbIdForItem(int control) { return FILTERS.at(static_cast<size_t>(control)).id; }

QImage FuiFilterLut::thumbForId(int id) {
    if (!engine) return {};
    std::optional<ZrImage> thumbnail = engine->getFilteredImage(id);
    // The fetcher neither caches nor delivers a null image, so a later request renders again.
    return thumbnail ? toQImage(*thumbnail) : QImage();
}
