// The tool catalog as data, and the spacing of menu rows.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTranslator>

#include "app/fui/FuiCatalog.h"
#include "app/fui/FuiFilterFx.h"
#include "app/fui/FuiFilterLut.h"
#include "app/fui/FuiTranslations.h"
#include "app/fui/FuiUtil.h"
#include "engine/filters/ZrEffects.h"
#include "engine/filters/ZrLooks.h"
#include "tests/support/LogCapture.h"

namespace {

// The order is part of the contract, because a tool is addressed by its position: swapping two
// entries changes which tool an index opens, even if each binding stays right.
TEST(FuiCatalog, ElevenToolsInMenuOrderWithTheirEngineBindings) {
    struct Expected {
        const char* image;
        const char* filterName;
        FuiMenuType menuType;
        std::vector<std::string> argNames;
    };
    const std::vector<Expected> expected = {
        {"hdr", "hdr", FuiMenuType::icons, {"macro", "micro", "top"}},
        {"curve", "lut", FuiMenuType::thumbs, {"val"}},
        {"fx", "fx", FuiMenuType::thumbs, {"val", "val2", "val3"}},
        {"adj", "adjust", FuiMenuType::icons, {"contrast", "saturation", "gamma", "exposure", "colorTemp"}},
        {"usm", "usm", FuiMenuType::none, {"val"}},
        {"vig", "vignette", FuiMenuType::none, {"val"}},
        {"crop", "crop", FuiMenuType::none, {}},
        {"bal", "balance", FuiMenuType::icons, {"r", "g", "b"}},
        {"frot", "freeRot", FuiMenuType::none, {"rot"}},
        {"flip", "flip", FuiMenuType::none, {"dir"}},
        {"qrot", "quickRot", FuiMenuType::none, {"rot"}},
    };
    auto tools = makeFuiCatalog();
    // Stops here on a wrong count, as the loop indexes both lists with the same i.
    ASSERT_EQ(tools.size(), expected.size());
    for (size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(expected[i].image);
        EXPECT_EQ(tools[i]->image.toStdString(), expected[i].image);
        EXPECT_EQ(tools[i]->filterName, expected[i].filterName);
        EXPECT_EQ(tools[i]->menuType, expected[i].menuType);
        EXPECT_EQ(tools[i]->argNames, expected[i].argNames);
        EXPECT_FALSE(tools[i]->controls.empty());
        // A tool without a menu is its one control.
        if (tools[i]->menuType == FuiMenuType::none) EXPECT_EQ(tools[i]->controls.size(), 1u);
    }
}

// Ties three things together by position: the entry in FILTERS, the engine's table of looks, and
// the control built from the entry.
TEST(FuiCatalog, LooksAreTheEngineLooksInMenuOrder) {
    ASSERT_EQ(FuiFilterLut::FILTERS.size(), 45u);
    FuiFilterLut looks;
    std::set<int> ids;
    for (size_t i = 0; i < FuiFilterLut::FILTERS.size(); ++i) {
        int id = FuiFilterLut::FILTERS[i].id;
        EXPECT_TRUE(lookTable().find(id)) << id;
        // insert reports false in second when the id is already in the set, which catches an entry
        // listed twice.
        EXPECT_TRUE(ids.insert(id).second) << "twice: " << id;
        EXPECT_EQ(looks.thumbIdForItem(static_cast<int>(i)), id);
        EXPECT_EQ(looks.controls[i].title.toStdString(), FuiFilterLut::FILTERS[i].name);
    }
    // The loop compares the controls only with FILTERS itself. These fixed positions notice when
    // the whole list is shifted or reordered.
    EXPECT_EQ(looks.controls[0].title, "Cordoba");
    EXPECT_EQ(looks.controls[41].title, "Full Moon");
    EXPECT_EQ(looks.controls[39].title, "1960");
}

TEST(FuiCatalog, EffectsOpenWithTheirOwnStartValuesByPosition) {
    ASSERT_EQ(FuiFilterFx::FILTERS.size(), 21u);
    FuiFilterFx effects;
    for (const FuiNamedId& effect : FuiFilterFx::FILTERS) EXPECT_TRUE(fxTable().count(effect.id)) << effect.id;
    using Defaults = std::map<std::string, double>;
    // The keys are positions in FILTERS, not effect ids, so inserting or moving an effect means
    // moving its entry here. Position 14 is the fisheye with three sliders, and its val2 is the
    // zoom.
    EXPECT_EQ(effects.controlArgDefaults, (std::map<int, Defaults>{
                                              {1, {{"val", 1.0}}},
                                              {7, {{"val", 0.7}}},
                                              {8, {{"val", 0.7}}},
                                              {14, {{"val2", 0.167}}},
                                          }));
    for (size_t i = 0; i < effects.controls.size(); ++i) {
        // Exactly one kind of effect opens a set of three sliders; the others have a single slider
        // and therefore no items.
        bool fisheye = FuiFilterFx::FILTERS[i].id == 302;
        EXPECT_EQ(effects.controls[i].type, fisheye ? FuiControlType::sliderSet : FuiControlType::slider) << i;
        EXPECT_EQ(effects.controls[i].items.size(), fisheye ? 3u : 0u);
        // Every effect has a picture rendered at build time, sharp at a pixel ratio of 2.
        QImage picture = effects.thumbForItem(static_cast<int>(i));
        // At a pixel ratio of 2, 144 pixels cover 72 units on the screen.
        EXPECT_EQ(picture.width(), 144) << FuiFilterFx::FILTERS[i].name;
    }
}

TEST(FuiCatalog, TextsInEnglishAndGermanLooksAndEffectsAsNamed) {
    struct Text {
        const char* id;
        const char* english;
        const char* german;
    };
    const std::vector<Text> texts = {
        {"fui_title_frot", "Straighten", "Begradigen"},
        {"fui_title_adj_bri", "Brightness", "Helligkeit"},
        {"fui_title_qrot_270", "90° left", "90° links"},
        {"fui_title_fisheye_pan", "Pan", "Verschieben"},
        {"fui_cancel", "Cancel", "Abbrechen"},
    };
    // column picks the expected text for the language. The range holds pairs, so another language
    // needs a further entry here as well as a column in Text.
    for (auto [language, column] : {std::pair{QLocale::English, 0}, std::pair{QLocale::German, 1}}) {
        QTranslator* translator = installFuiTranslations(QLocale(language));
        ASSERT_TRUE(translator);
        for (const Text& text : texts)
            EXPECT_EQ(qtTrId(text.id).toStdString(), column == 0 ? text.english : text.german) << text.id;
        // Built only after the translator is installed, so that the titles it carries can be in
        // the language under test. Effect names such as Color Shift are the same in both; slider
        // names go through the translation.
        FuiFilterFx effects;
        EXPECT_EQ(effects.controls[11].title, "Color Shift");
        EXPECT_EQ(effects.controls[14].items[1].title.toStdString(), column == 0 ? "Zoom" : "Zoom");
        // The test owns the translator. Taking it out before the next one is installed keeps each
        // round to a single language, and the tests that follow expect English names.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// For a scrolling menu the spacing alone must leave part of a cell showing at the edge. Eleven
// cells of 48 on 375 with spacing 3 advance by 51: seven take 357, and 18 of the next 48 remain,
// between 16 and 32. When all cells fit, the rest is split evenly: 3 * 48 + 2 * 24 = 192 on 375
// leaves an inset of 91.5.
TEST(FuiUtil, FitMenu) {
    struct Case {
        int n;
        double menuDim;
        double itemSize;
        FuiMenuFit fit;
    };
    const std::vector<Case> cases = {
        // Eleven icons scroll: the last visible one is cut in its middle third.
        {11, 375, 48, {3, 0}},
        {11, 414, 48, {1, 0}},
        {11, 320, 48, {2, 0}},
        // A short row is centred with half a cell between cells; a longer one without.
        {3, 375, 48, {24, 91.5}},
        {5, 375, 48, {0, 67.5}},
        // Exactly full.
        {5, 240, 48, {0, 0}},
        // Thumbnails: 45 looks of 80 on 800; 21 effects on 1800 fit.
        {45, 800, 80, {5, 0}},
        {21, 1800, 80, {0, 60}},
    };
    for (const Case& c : cases) {
        FuiMenuFit fit = FuiUtil::fitMenu(c.n, c.menuDim, c.itemSize);
        EXPECT_DOUBLE_EQ(fit.spacing, c.fit.spacing) << c.n << " on " << c.menuDim;
        EXPECT_DOUBLE_EQ(fit.inset, c.fit.inset) << c.n << " on " << c.menuDim;
    }
}

TEST(FuiUtil, FitMenuNarrowerThanACellLogsAndGivesZero) {
    test::LogCapture capture;
    // Room for exactly one cell is already too little, not just less than one: 48 on 48 is
    // reported like 0.
    EXPECT_EQ(FuiUtil::fitMenu(11, 48, 48), (FuiMenuFit{0, 0}));
    EXPECT_EQ(FuiUtil::fitMenu(11, 0, 48), (FuiMenuFit{0, 0}));
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"FuiUtil E Invalid menuDim: 48.00", "FuiUtil E Invalid menuDim: 0.00"}));
}

}  // namespace
