// The tool catalog as data, and the spacing of menu rows.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTranslator>

#include "app/fui/FuiArgDecls.h"
#include "app/fui/FuiCatalog.h"
#include "app/fui/FuiFilterCrop.h"
#include "app/fui/FuiFilterFx.h"
#include "app/fui/FuiFilterLut.h"
#include "app/fui/FuiTranslations.h"
#include "app/fui/FuiUtil.h"
#include "engine/api/ZrFilterRegistry.h"
#include "engine/filters/ZrEffects.h"
#include "engine/filters/ZrLooks.h"
#include "tests/support/LogCapture.h"

namespace {

TEST(FuiCatalog, ElevenToolsInMenuOrderWithTheirEngineBindings) {
    struct Expected {
        const char* image;
        const char* filterName;
        FuiMenuType menuType;
        FuiPushPolicy pushPolicy;
        std::vector<std::string> args;
    };
    using P = FuiPushPolicy;
    const std::vector<Expected> expected = {
        {"hdr", "hdr", FuiMenuType::icons, P::onToolOpen, {"macro", "micro", "top"}},
        {"curve", "lut", FuiMenuType::thumbs, P::onChoiceOpen, {"val"}},
        {"fx", "fx", FuiMenuType::thumbs, P::onChoiceOpen, {"val", "val2", "val3"}},
        {"adj", "adjust", FuiMenuType::icons, P::onFirstChange,
         {"contrast", "saturation", "gamma", "exposure", "colorTemp"}},
        {"usm", "usm", FuiMenuType::none, P::onControlOpen, {"val"}},
        {"vig", "vignette", FuiMenuType::none, P::onControlOpen, {"val"}},
        {"crop", "crop", FuiMenuType::none, P::onToolClose, {}},
        {"bal", "balance", FuiMenuType::icons, P::onFirstChange, {"r", "g", "b"}},
        {"frot", "freeRot", FuiMenuType::none, P::onToolClose, {"rot"}},
        {"flip", "flip", FuiMenuType::none, P::onFirstChange, {"dir"}},
        {"qrot", "quickRot", FuiMenuType::none, P::onFirstChange, {"rot"}},
    };
    auto tools = makeFuiCatalog();
    ASSERT_EQ(tools.size(), expected.size());
    for (size_t i = 0; i < tools.size(); ++i) {
        const FuiToolEntry& entry = tools[i]->entry();
        SCOPED_TRACE(expected[i].image);
        EXPECT_EQ(entry.image.toStdString(), expected[i].image);
        EXPECT_EQ(entry.filterName, expected[i].filterName);
        EXPECT_EQ(tools[i]->filterName, expected[i].filterName);
        EXPECT_EQ(entry.menuType, expected[i].menuType);
        EXPECT_EQ(entry.pushPolicy, expected[i].pushPolicy);
        std::vector<std::string> args;
        for (const FuiArgDecl& arg : tools[i]->toolArgs()) args.push_back(arg.name);
        EXPECT_EQ(args, expected[i].args);
        EXPECT_FALSE(entry.controls.empty());
        // A tool without a menu is its one control.
        if (entry.menuType == FuiMenuType::none) EXPECT_EQ(entry.controls.size(), 1u);
    }
}

TEST(FuiCatalog, EveryArgumentAToolNamesIsDeclaredByItsFilterAndEveryValueItSendsAllowed) {
    test::LogCapture log;
    for (const auto& tool : makeFuiCatalog()) {
        const FuiToolEntry& entry = tool->entry();
        SCOPED_TRACE(entry.filterName);
        ASSERT_TRUE(createFilter(entry.filterName));
        std::vector<std::string> names = fuiArgNames(entry);
        // Every name made it into the tool: none was refused as undeclared.
        EXPECT_EQ(tool->toolArgs().size() + (entry.choiceArg.empty() ? 0 : 1), names.size());
        if (entry.filterName == "crop")
            names.insert(names.end(), FuiFilterCrop::kRectArgs.begin(), FuiFilterCrop::kRectArgs.end());
        for (const std::string& name : names) EXPECT_TRUE(fuiArgDecl(entry.filterName, name)) << name;
        auto allows = [&entry](const std::string& name, double value) {
            std::optional<FuiArgDecl> declared = fuiArgDecl(entry.filterName, name);
            return declared && declared->range.allows(value);
        };
        for (const FuiControlInfo& control : entry.controls) {
            SCOPED_TRACE(control.title.toStdString());
            if (!entry.choiceArg.empty()) EXPECT_TRUE(allows(entry.choiceArg, control.choice)) << control.choice;
            for (const auto& [name, value] : control.startValues) EXPECT_TRUE(allows(name, value)) << name;
            if (control.type == FuiControlType::slider) {
                EXPECT_TRUE(allows(control.arg, control.scale.value(0))) << control.arg;
                EXPECT_TRUE(allows(control.arg, control.scale.value(1))) << control.arg;
            }
            if (control.type == FuiControlType::radio && !control.arg.empty())
                for (const FuiControlItemInfo& option : control.items)
                    EXPECT_TRUE(allows(control.arg, option.value)) << option.value;
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(FuiCatalog, ANameItsFilterDoesNotDeclareIsLoggedAndLeftOut) {
    test::LogCapture log;
    FuiControlInfo misspelt{.type = FuiControlType::slider, .arg = "contrst"};
    FuiControlInfo right{.type = FuiControlType::slider, .arg = "contrast"};
    FuiFilter tool({.filterName = "adjust", .controls = {misspelt, right}});
    ASSERT_EQ(tool.toolArgs().size(), 1u);
    EXPECT_EQ(tool.toolArgs()[0].name, "contrast");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"FuiArgDecls E Filter \"adjust\" declares no argument \"contrst\""});
}

TEST(FuiCatalog, SlidersStartAtTheFiltersDefaultsAndCentreOnTheirNeutralValues) {
    struct Case {
        const char* filter;
        int control;
        double start;
        bool neutralAtHalf;
    };
    const std::vector<Case> cases = {
        {"hdr", 2, 0.2, false},
        {"adjust", 2, 0.5, true},
        {"balance", 0, 0.5, true},
        {"usm", 0, 0.5, false},
        {"vignette", 0, 0.5, false},
        {"lut", 0, 1.0, false},
        // Glitch 2 opens at its own start value.
        {"fx", 8, 0.7, false},
        // No turn, in the middle of a slider from +20 to -20 degrees.
        {"freeRot", 0, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        for (const auto& tool : makeFuiCatalog()) {
            if (tool->filterName != c.filter) continue;
            tool->filterOpened();
            tool->controlOpened(c.control);
            EXPECT_EQ(tool->progress, c.start);
            EXPECT_EQ(tool->startPosition(tool->sliderArgName()), c.start);
            EXPECT_EQ(tool->sliderNeutralAtHalf(tool->sliderArgName()), c.neutralAtHalf);
        }
    }
}

TEST(FuiCatalog, LooksAreTheEngineLooksInMenuOrder) {
    ASSERT_EQ(FuiFilterLut::FILTERS.size(), 45u);
    FuiFilterLut looks(fuiCatalogEntry("lut"));
    std::set<int> ids;
    for (size_t i = 0; i < FuiFilterLut::FILTERS.size(); ++i) {
        int id = FuiFilterLut::FILTERS[i].id;
        EXPECT_TRUE(lookTable().find(id)) << id;
        EXPECT_TRUE(ids.insert(id).second) << "twice: " << id;
        EXPECT_EQ(looks.thumbIdForItem(static_cast<int>(i)), id);
        EXPECT_EQ(looks.entry().controls[i].title.toStdString(), FuiFilterLut::FILTERS[i].name);
    }
    EXPECT_EQ(looks.entry().controls[0].title, "Cordoba");
    EXPECT_EQ(looks.entry().controls[41].title, "Full Moon");
    EXPECT_EQ(looks.entry().controls[39].title, "1960");
}

TEST(FuiCatalog, EffectsOpenWithTheirOwnStartValuesByPosition) {
    ASSERT_EQ(FuiFilterFx::FILTERS.size(), 21u);
    FuiFilterFx effects(fuiCatalogEntry("fx"));
    for (const FuiNamedId& effect : FuiFilterFx::FILTERS) EXPECT_TRUE(fxTable().count(effect.id)) << effect.id;
    using Values = std::map<std::string, double>;
    const std::map<size_t, Values> startValues = {
        {1, {{"val", 1.0}}},
        {7, {{"val", 0.7}}},
        {8, {{"val", 0.7}}},
        {14, {{"val2", 0.167}}},
    };
    const std::vector<FuiControlInfo>& controls = effects.entry().controls;
    ASSERT_EQ(controls.size(), 21u);
    for (size_t i = 0; i < controls.size(); ++i) {
        bool fisheye = FuiFilterFx::FILTERS[i].id == 302;
        EXPECT_EQ(controls[i].choice, FuiFilterFx::FILTERS[i].id);
        EXPECT_EQ(controls[i].type, fisheye ? FuiControlType::sliderSet : FuiControlType::slider) << i;
        EXPECT_EQ(controls[i].items.size(), fisheye ? 3u : 0u);
        auto start = startValues.find(i);
        EXPECT_EQ(controls[i].startValues, start == startValues.end() ? Values{} : start->second) << i;
        // Every effect has a picture rendered at build time, sharp at a pixel ratio of 2.
        QImage picture = effects.thumbForItem(static_cast<int>(i));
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
    for (auto [language, column] : {std::pair{QLocale::English, 0}, std::pair{QLocale::German, 1}}) {
        QTranslator* translator = installFuiTranslations(QLocale(language));
        ASSERT_TRUE(translator);
        for (const Text& text : texts)
            EXPECT_EQ(qtTrId(text.id).toStdString(), column == 0 ? text.english : text.german) << text.id;
        FuiToolEntry effects = fuiCatalogEntry("fx");
        EXPECT_EQ(effects.controls[11].title, "Color Shift");
        EXPECT_EQ(effects.controls[14].items[1].title.toStdString(), column == 0 ? "Zoom" : "Zoom");
        EXPECT_EQ(fuiCatalogEntry("balance").controls[2].title.toStdString(), column == 0 ? "Blue" : "Blau");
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
