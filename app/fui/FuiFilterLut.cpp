#include "app/fui/FuiFilterLut.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

#include "app/fui/FuiDim.h"
#include "app/base/Bg.h"
#include "app/base/QtImage.h"

const std::vector<FuiNamedId> FuiFilterLut::FILTERS = {
    {103, "Cordoba"},  {101, "Jakarta"},    {105, "Toronto"},   {100, "Osaka"},     {118, "Houston"},
    {102, "Godiva"},   {117, "Calhoun"},    {110, "Bailey"},    {104, "Fresno"},    {108, "Salerno"},
    {113, "Seoul"},    {107, "Fiona"},      {119, "Fern"},      {109, "Nice"},      {106, "Perth"},
    {115, "Munich"},   {111, "Dallas"},     {114, "Aiken"},     {112, "Misty"},     {116, "Rome"},
    {200, "June"},     {211, "Lake"},       {206, "Fall"},      {202, "Rapids"},    {203, "Beach"},
    {212, "Breeze"},   {201, "Canyon"},     {215, "Boardwalk"}, {207, "Placid"},    {217, "September"},
    {204, "Peak"},     {216, "Noon"},       {218, "Trail"},     {210, "Den"},       {209, "Forest"},
    {205, "Windmill"}, {208, "Desert"},     {213, "Limelight"}, {214, "Trek"},      {302, "1960"},
    {301, "1930"},     {303, "Full Moon"},  {300, "Hollywood"}, {305, "Sundown"},   {304, "Campfire"},
};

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
    return static_cast<int>(std::lround(FuiDim::thumbSize * scale));
}

void FuiFilterLut::filterOpened() {
    FuiFilter::filterOpened();
    if (!engine) return;
    int side = thumbnailPixels();
    Engine* target = engine;
    // The source of the look thumbnails must be the current edit before the menu asks for any.
    Bg::queue().sync([target, side] { target->refreshFilteredImageSource(side); });
}

int FuiFilterLut::thumbIdForItem(int control) { return FILTERS.at(static_cast<size_t>(control)).id; }

QImage FuiFilterLut::thumbForId(int id) {
    if (!engine) return {};
    std::optional<ZrImage> thumbnail = engine->getFilteredImage(id);
    return thumbnail ? toQImage(*thumbnail) : QImage();
}
