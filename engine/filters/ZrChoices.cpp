/*
 * Supplies the id and name lists behind integer arguments: two fixed menus, and choice lists
 * derived from those menus and from the look, effect and toon tables. Each list is a
 * function-local static, built on the first call and then shared by reference. Building a derived
 * list calls the table and menu functions it reads, so the order in which callers ask for lists
 * does not matter.
 */
#include "engine/filters/ZrChoices.h"

#include <string>

#include "engine/filters/ZrBlurFilters.h"
#include "engine/filters/ZrEffects.h"
#include "engine/filters/ZrLooks.h"

const std::vector<ZrMenuEntry>& lookMenu() {
    static const std::vector<ZrMenuEntry> menu = {
        {103, "Cordoba"},   {101, "Jakarta"},   {105, "Toronto"},  {100, "Osaka"},
        {118, "Houston"},   {102, "Godiva"},    {117, "Calhoun"},  {110, "Bailey"},
        {104, "Fresno"},    {108, "Salerno"},   {113, "Seoul"},    {107, "Fiona"},
        {119, "Fern"},      {109, "Nice"},      {106, "Perth"},    {115, "Munich"},
        {111, "Dallas"},    {114, "Aiken"},     {112, "Misty"},    {116, "Rome"},
        {200, "June"},      {211, "Lake"},      {206, "Fall"},     {202, "Rapids"},
        {203, "Beach"},     {212, "Breeze"},    {201, "Canyon"},   {215, "Boardwalk"},
        {207, "Placid"},    {217, "September"}, {204, "Peak"},     {216, "Noon"},
        {218, "Trail"},     {210, "Den"},       {209, "Forest"},   {205, "Windmill"},
        {208, "Desert"},    {213, "Limelight"}, {214, "Trek"},     {302, "1960"},
        {301, "1930"},      {303, "Full Moon"}, {300, "Hollywood"}, {305, "Sundown"},
        {304, "Campfire"},
    };
    return menu;
}

const std::vector<ZrMenuEntry>& effectMenu() {
    // Names do not follow the program numbers of the effect table: "Plasma 2" is id 123, whose row
    // runs plasma3, while 122 (plasma2) has no entry here.
    static const std::vector<ZrMenuEntry> menu = {
        {303, "Mirror"},      {132, "Reflection"},  {351, "Sketch 1"},    {352, "Sketch 2"},
        {355, "Cartoon"},     {121, "Plasma 1"},    {123, "Plasma 2"},    {101, "Glitch 1"},
        {102, "Glitch 2"},    {104, "Glitch 3"},    {105, "Glitch 4"},    {201, "Color Shift"},
        {301, "Miniature"},   {202, "Fisheye 1"},   {302, "Fisheye 2"},   {107, "Scanlines 1"},
        {108, "Scanlines 2"}, {109, "Grain 1"},     {110, "Grain 2"},     {141, "Stretch 1"},
        {142, "Stretch 2"},
    };
    return menu;
}

namespace {

// Scans in menu order, so the first of two equal ids would win. The result points at a string
// literal and stays valid for the whole run.
const char* menuName(const std::vector<ZrMenuEntry>& menu, int32_t id) {
    for (const ZrMenuEntry& entry : menu)
        if (entry.id == id) return entry.name;
    return nullptr;
}

}  // namespace

const char* lookMenuName(int32_t id) { return menuName(lookMenu(), id); }
const char* effectMenuName(int32_t id) { return menuName(effectMenu(), id); }

const ZrArgChoices& lookChoices() {
    static const ZrArgChoices choices = [] {
        ZrArgChoices built;
        for (const ZrLook& look : lookTable().looks()) {
            // Looks are marked as offered whether or not lookMenu has them; effectChoices decides
            // this per id.
            ZrArgChoice choice{look.id, {}, true};
            const char* menu = lookMenuName(look.id);
            if (menu) choice.names.emplace_back(menu);
            // A table name equal to the menu name is not listed twice. Without a menu name the ||
            // stops first, so look.name is not compared with a null pointer.
            if (!menu || look.name != menu) choice.names.push_back(look.name);
            built.push_back(std::move(choice));
        }
        return built;
    }();
    return choices;
}

const ZrArgChoices& effectChoices() {
    static const ZrArgChoices choices = [] {
        ZrArgChoices built;
        for (const auto& [id, row] : fxTable()) {
            const char* menu = effectMenuName(id);
            // An id the menu lacks, such as 210, still becomes a choice, with no names and the
            // last field false.
            ZrArgChoice choice{id, {}, menu != nullptr};
            if (menu) choice.names.emplace_back(menu);
            built.push_back(std::move(choice));
        }
        return built;
    }();
    return choices;
}

const ZrArgChoices& toonStyleChoices() {
    static const ZrArgChoices choices = [] {
        ZrArgChoices built;
        for (const auto& [style, row] : toonStyleTable()) built.push_back({style, {row.program()}});
        return built;
    }();
    return choices;
}

const ZrArgChoices& flipChoices() {
    // ZrFilterFlip hands these numbers unchanged to the flip program.
    static const ZrArgChoices choices = {
        {0, {"none"}}, {1, {"horizontal"}}, {2, {"vertical"}}};
    return choices;
}
