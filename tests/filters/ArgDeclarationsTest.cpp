// The argument declarations: every filter's are whole and consistent, the range checks accept
// and refuse what they say, and parsing refuses in the engine what the command line refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/api/ZrFilterRegistry.h"
#include "engine/core/ZrFilterStack.h"
#include "engine/filters/ZrChoices.h"
#include "engine/filters/ZrEffects.h"
#include "engine/filters/ZrGeometryFilters.h"
#include "engine/filters/ZrLooks.h"
#include "tests/support/LogCapture.h"

namespace {

// Each filter is built by its factory and never parsed here, so the declarations are checked as
// they stand. The two traces put the filter and argument name into a failure message, which the
// bare expectations would not show.
TEST(ArgDeclarations, EveryArgumentIsDeclaredWhole) {
    // A closed set: the empty string stands for an argument without a unit, and a unit constant
    // added to the engine must be added here too, or its first use fails.
    const std::set<std::string> units = {"",
                                         zr::unit::kDegrees,
                                         zr::unit::kFractionOfWidth,
                                         zr::unit::kFractionOfHeight,
                                         zr::unit::kColour,
                                         zr::unit::kThousandths,
                                         zr::unit::kPixels};
    for (const auto& [name, factory] : filterRegistry()) {
        SCOPED_TRACE(name);
        ZrFilterPtr filter = factory();
        // The length floors here and below only catch empty or token texts; they do not judge the
        // wording.
        EXPECT_GT(std::string(filter->meaning()).size(), 8u);
        for (const ZrArg* arg : filter->declaredArgs()) {
            SCOPED_TRACE(arg->name());
            const ZrArgInfo& info = arg->info();
            EXPECT_GT(std::string(info.meaning).size(), 2u);
            EXPECT_TRUE(units.count(info.unit)) << info.unit;
            EXPECT_FALSE(info.range.text().empty());
            // A neutral value is optional, but one that is declared must itself be a value the
            // range accepts.
            if (info.neutral) {
                EXPECT_TRUE(info.range.allows(*info.neutral)) << *info.neutral;
            }
            // The fx default id 0 is no effect (its render copies): the one default outside.
            if (name != "fx") {
                // problemWith answers with a text, and an empty one means the value is accepted.
                EXPECT_TRUE(arg->problemWith(arg->defaultValue()).empty());
            }
            // The bounds are compared for intervals alone, and strictly, so an interval holding a
            // single value fails.
            if (info.range.kind() == ZrArgRange::Kind::Interval) {
                EXPECT_LT(info.range.min(), info.range.max());
            }
            if (info.nameAlias) {
                EXPECT_EQ(info.range.kind(), ZrArgRange::Kind::Choices);
            }
        }
    }
}

TEST(ArgDeclarations, RangesAcceptAndRefuseWhatTheySay) {
    struct Case {
        ZrArgRange range;
        std::vector<double> allowed;
        std::vector<double> refused;
        std::string text;
    };
    // The third argument of interval widens both ends without showing in the text: with 1e-4,
    // -0.0001 passes and -0.00011 does not, yet the text stays 0..1. Without it even -1e-9 is
    // refused. 2147483610 is 90 x 23860929, the largest multiple of 90 that fits in a signed
    // 32-bit integer. The refused looks sit just outside the runs, such as 99 and 120 around
    // 100..119.
    const Case cases[] = {
        {ZrArgRange::interval(0, 1), {0, 0.5, 1}, {-1e-9, 1.0000001, NAN, INFINITY}, "0..1"},
        {ZrArgRange::interval(0, 1, 1e-4), {-1e-4, 1.0001}, {-0.00011, 1.00011}, "0..1"},
        {ZrArgRange::interval(-360, 360), {-360, 12.5}, {361}, "-360..360"},
        {ZrArgRange::multipleOf(90), {0, -90, 450, 2147483610.0}, {1, 45, 90.5, NAN}, "multiples of 90"},
        {ZrArgRange::oneOf(flipChoices), {0, 1, 2}, {-1, 3, 1.5}, "0 (none), 1 (horizontal), 2 (vertical)"},
        {ZrArgRange::oneOf(lookChoices), {0, 100, 119, 200, 218, 300, 305}, {1, 99, 120, 219, 306}, "0, 100..119, 200..218, 300..305"},
        {ZrArgRange::oneOf(effectChoices), {101, 303, 355, 999}, {0, 106, 304}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.text());
        for (double value : c.allowed) EXPECT_TRUE(c.range.allows(value)) << value;
        for (double value : c.refused) EXPECT_FALSE(c.range.allows(value)) << value;
        // An empty text switches the wording check off; the effects row uses this and tests only
        // which values pass.
        if (!c.text.empty()) {
            EXPECT_EQ(c.range.text(), c.text);
        }
    }
}

TEST(ArgDeclarations, MenuNamesMatchTheTablesAndNameOneValueEach) {
    EXPECT_EQ(lookMenu().size(), 45u);
    EXPECT_EQ(effectMenu().size(), 21u);
    // The check runs one way: each menu entry needs a row in its table, while a table may hold
    // rows that no menu shows.
    for (const ZrMenuEntry& entry : lookMenu()) EXPECT_NE(lookTable().find(entry.id), nullptr) << entry.id;
    for (const ZrMenuEntry& entry : effectMenu()) EXPECT_TRUE(fxTable().count(entry.id)) << entry.id;
    for (const ZrArgChoices* choices : {&lookChoices(), &effectChoices(), &toonStyleChoices(), &flipChoices()}) {
        std::map<std::string, int32_t> byKey;
        for (const ZrArgChoice& choice : *choices)
            for (const std::string& name : choice.names) {
                // When the key is already there, emplace leaves the map alone and returns the
                // earlier entry. Two spellings of one value may therefore share a key, but two
                // values may not, since a typed name could then mean either. The map starts empty
                // for each list, so different lists may reuse a name.
                auto [where, fresh] = byKey.emplace(zrNameKey(name), choice.value);
                EXPECT_TRUE(fresh || where->second == choice.value) << name;
            }
    }
    int offered = 0;
    // Each offered choice adds one. The list accepts more than it offers: 999 passes the range
    // check, yet has no menu name below.
    for (const ZrArgChoice& choice : effectChoices()) offered += choice.offered;
    EXPECT_EQ(offered, 21);
    EXPECT_EQ(lookMenuName(300), std::string("Hollywood"));
    EXPECT_EQ(effectMenuName(999), nullptr);
}

TEST(ArgDeclarations, NearestNamesAndNumberTexts) {
    const std::vector<std::string> filters = {"adjust", "alpha", "crop", "lut", "quickRot", "freeRot"};
    EXPECT_EQ(zrNearestNames("ajust", filters), std::vector<std::string>{"adjust"});
    // Case is ignored in the comparison, but the answer keeps the spelling of the list.
    EXPECT_EQ(zrNearestNames("QUICKROT", filters), std::vector<std::string>{"quickRot"});
    // Only the first suggestion matters here; others may follow it.
    EXPECT_EQ(zrNearestNames("quickrott", filters).front(), "quickRot");
    EXPECT_TRUE(zrNearestNames("zzzzzz", filters).empty());
    EXPECT_TRUE(zrNearestNames(std::string(100000, 'a'), filters).empty());
    // Case, hyphens, spaces and underscores drop out of the key, while digits stay.
    EXPECT_EQ(zrNameKey("Full-Moon 2_x"), "fullmoon2x");
    EXPECT_EQ(zrNumberText(0.7), "0.7");
    EXPECT_EQ(zrNumberText(1e308), "1e+308");
    // 2^31 is written out in full, so a refusal can quote the number as the user knows it rather
    // than in exponent form.
    EXPECT_EQ(zrNumberText(2147483648.0), "2147483648");
}

// Parsing in the engine refuses what the command line refuses, names what was written, and
// leaves every argument at its default after a refusal.
TEST(ArgDeclarations, ParsingRefusesValuesOutsideTheDeclarations) {
    struct Case {
        std::string filter;
        ZrFilterArgsMap args;
        std::string line;  // the error line; empty when accepted
    };
    // Several rows hold more than one problem and pin which is reported. 2147483648 is no multiple
    // of 90 either, but the line names the 32-bit fit; x and y of 2 give a line for x alone. The
    // colour -16777216 is accepted because it is the signed reading of 4278190080 (2^32 -
    // 16777216), although the allowed text starts at 0. In the first crop row x and w are each in
    // range, and only their sum of 1.1 is refused.
    const Case cases[] = {
        {"adjust", {{"contrast", 0.7}}, ""},
        {"adjust", {{"contrast", 1e308}}, "E contrast 1e+308 is not a finite 32-bit number; allowed: 0..1"},
        {"adjust", {{"contrast", -0.1}}, "E contrast -0.1 is out of range; allowed: 0..1"},
        {"flip", {{"dir", 5.0}}, "E dir 5 is out of range; allowed: 0 (none), 1 (horizontal), 2 (vertical)"},
        {"quickRot", {{"rot", 45.0}}, "E Invalid QuickRot angle 45"},
        {"quickRot", {{"rot", 2147483648.0}}, "E rot 2147483648 does not fit in 32 bits; allowed: multiples of 90"},
        {"quickRot", {{"rot", -90.0}}, ""},
        {"lut", {{"id", 77.0}}, "E id 77 is out of range; allowed: 0, 100..119, 200..218, 300..305"},
        {"fisheye", {{"bg", -16777216.0}}, ""},
        {"fisheye", {{"bg", 4278190080.0}}, ""},
        {"fisheye", {{"bg", 4294967296.0}}, "E bg 4294967296 does not fit in 32 bits; allowed: 0..4294967295"},
        {"gblur", {}, "E gblur: stdev not defined"},
        {"crop", {{"x", 0.5}, {"w", 0.6}}, "E crop: x + w is 1.1; the rectangle must end inside the image (at most 1)"},
        {"crop", {{"x", 2.0}, {"y", 2.0}}, "E crop: x 2 is out of range; allowed: 0..1"},
        {"crop", {{"w", 0.0}}, "E crop: w 0 and h 1 must be above 0"},
        {"crop", {{"w", 1000.0}, {"h", 1000.0}}, "E crop: w 1000 is out of range; allowed: 0..1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter + " " + c.line);
        // The capture is new for each case and starts before the filter is created, so the lines
        // compared below belong to this case alone.
        test::LogCapture log;
        ZrFilterPtr filter = createFilter(c.filter);
        bool accepted = filter->parseArgs(ZrFilterArgsDict(c.args));
        EXPECT_EQ(accepted, c.line.empty());
        if (c.line.empty()) {
            EXPECT_TRUE(log.lines().empty());
            continue;
        }
        // The whole list is compared, so a second message for the same refusal fails too.
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        // Every argument is checked, not just the refused one: x 0.5 was valid in the crop row,
        // but must be back at its default. The cast matters because a fraction such as 0.1 differs
        // between float and double.
        for (const ZrArg* arg : filter->declaredArgs()) EXPECT_EQ(arg->number(), static_cast<float>(arg->defaultValue())) << arg->name();
    }
}

TEST(ArgDeclarations, CropClampsARoundingExcessOnly) {
    test::LogCapture log;
    ZrFilterCrop crop;
    // 0.3 + 0.70005 ends 0.00005 beyond the image, so w is cut to 0.7; y is raised to 0 and h
    // lowered to 1.
    ASSERT_TRUE(crop.parseArgs(ZrFilterArgsDict({{"x", 0.3}, {"w", 0.70005}, {"y", -0.00005}, {"h", 1.00005}})));
    EXPECT_FLOAT_EQ(crop.x, 0.3f);
    EXPECT_FLOAT_EQ(crop.w, 0.7f);
    EXPECT_FLOAT_EQ(crop.y, 0.0f);
    EXPECT_FLOAT_EQ(crop.h, 1.0f);
    // Here the excess is 0.0002, too much for rounding, so the crop is refused instead of clamped.
    EXPECT_FALSE(crop.parseArgs(ZrFilterArgsDict({{"x", 0.3}, {"w", 0.7002}})));
    // An exact fit is no excess: 0.3 + 0.7 stays as written.
    ASSERT_TRUE(crop.parseArgs(ZrFilterArgsDict({{"x", 0.25}, {"w", 0.75}})));
    EXPECT_FLOAT_EQ(crop.w, 0.75f);
}

TEST(ArgDeclarations, ARefusedPushLeavesTheStackAsItWas) {
    test::LogCapture log;
    ZrFilterStack stack;
    // The filter is handed over unparsed with its arguments, so the refusal has to come from push
    // itself.
    auto push = [&stack](const std::string& name, const ZrFilterArgsMap& args) {
        return stack.push(createFilter(name), name, ZrFilterArgsDict(args));
    };
    EXPECT_TRUE(push("flip", {{"dir", 1.0}}));
    EXPECT_FALSE(push("flip", {{"dir", 5.0}}));
    EXPECT_FALSE(push("crop", {{"x", 2.0}, {"y", 2.0}, {"w", 1.0}, {"h", 1.0}}));
    EXPECT_FALSE(push("adjust", {{"contrast", 1e308}}));
    // The refused flip has the same name as the one already stacked, so a refusal must neither add
    // a filter nor remove the earlier one.
    EXPECT_EQ(stack.count(), 1);
}

TEST(ArgDeclarations, ANameTheFilterDoesNotDeclareIsRefusedWithOneLineNamingBoth) {
    struct Case {
        std::string filter;
        ZrFilterArgsMap args;
        std::string line;
    };
    const Case cases[] = {
        {"adjust", {{"contrast", 0.7}, {"contrst", 0.3}},
         "E adjust: unknown argument \"contrst\"; it takes contrast, saturation, gamma, exposure, colorTemp"},
        {"lut", {{"name", 103.0}}, "E lut: unknown argument \"name\"; it takes id, val"},
        {"inv", {{"val", 1.0}}, "E inv: unknown argument \"val\"; it takes none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::LogCapture log;
        ZrFilterStack stack;
        EXPECT_FALSE(stack.push(createFilter(c.filter), c.filter, ZrFilterArgsDict(c.args)));
        EXPECT_EQ(stack.count(), 0);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }

    // A change of a pushed filter's arguments that carries an unknown name applies none of them.
    test::LogCapture log;
    ZrFilterStack stack;
    ASSERT_TRUE(stack.push(createFilter("adjust"), "adjust", ZrFilterArgsDict({{"contrast", 0.7}})));
    EXPECT_FALSE(stack.applyArgs(ZrFilterArgsDict({{"contrast", 0.9}, {"brightness", 0.2}}), -1));
    const ZrArg& contrast = *stack.filters.back()->declaredArgs().front();
    EXPECT_EQ(contrast.number(), static_cast<float>(contrast.defaultValue()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("E adjust: unknown argument \"brightness\"", 0), 0u) << log.lines()[0];
}

}  // namespace
