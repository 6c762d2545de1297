/*
 * Pins down what the filter registry offers: the set of names, each filter's arguments with their
 * types and defaults, and the text each filter prints. One table of expected filters drives the
 * registry check and the reset check, so a filter that is added, removed or given another default
 * needs its row changed too. The other tests list their own cases: names that must not be found,
 * dump lines for changed arguments, and the short track info text. Filters are created by name,
 * given arguments through parseArgs and then read back through their declared arguments, print or
 * trackInfo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/api/ZrFilterRegistry.h"
#include "engine/filters/ZrBlurFilters.h"
#include "tests/support/LogCapture.h"

namespace {

struct ExpectedArg {
    std::string name;
    ZrArgType type;
    // Held as double for both argument types. A Float default with no exact binary form needs the
    // f suffix in the table: 0.2f widens to about 0.200000003, which EXPECT_DOUBLE_EQ tells apart
    // from 0.2.
    double defaultValue;
};

struct ExpectedFilter {
    std::string name;
    std::vector<ExpectedArg> args;  // in reading order
    // The printed line without the "I " that the capture puts in front; the tests add that.
    // Leading and trailing spaces count, as in the balance row.
    std::string defaultDump;
};

constexpr ZrArgType F = ZrArgType::Float;
constexpr ZrArgType I = ZrArgType::Int;

// Built once on the first call and shared by reference. The order of the rows does not matter,
// since names are compared as sets, but the order of the arguments within a row does.
const std::vector<ExpectedFilter>& expectedFilters() {
    static const std::vector<ExpectedFilter> filters = {
        {"null", {}, "  null"},
        {"test", {{"val", F, 0}}, "  test: val 0.00"},
        {"inv", {}, "  inv"},
        {"alpha", {{"val", F, 1}}, "  alpha: val 1.00"},
        {"beta", {{"val", F, 0}}, "  beta: val 0.00"},
        {"alphaBeta", {{"alpha", F, 1}, {"beta", F, 0}}, "  alphaBeta: alpha 1.00, beta 0.00"},
        {"adjust",
         {{"contrast", F, 0.5}, {"saturation", F, 0.5}, {"gamma", F, 0.5}, {"exposure", F, 0.5}, {"colorTemp", F, 0.5}},
         "  adjust: contrast 0.50 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"},
        {"colorTemp", {{"val", F, 0.5}, {"amount", F, 1}}, "  colorTemp: val 0.50 amount 1.00"},
        {"gblur", {{"stdev", F, 0}}, "  gblur: stdev 0.00 (relative to 1000)"},
        {"hdr",
         {{"macro", F, 0.5}, {"micro", F, 0.5}, {"top", F, 0.2f}, {"stdev", F, 20}},
         "  hdr: macro 0.50 micro 0.50 top 0.20 stdev 20.00"},
        {"usm", {{"stdev", F, 1}, {"val", F, 0.5}, {"thres", F, 0}}, "  usm: stdev 1.00 val 0.50 thres 0.00"},
        {"toon",
         {{"style", I, 1}, {"val", F, 0.5}, {"pxsize", F, 2}, {"stdev", F, 20}},
         "  toon: style 1 val 0.50 pxsize 2 stdev 20.00"},
        {"barrel", {{"val", F, 0.5}}, "  barrel: val 0.50"},
        {"balance",
         {{"r", F, 0.5}, {"g", F, 0.5}, {"b", F, 0.5}, {"presLum", F, 1}},
         "  balance: r 0.50 g 0.50 b 0.50 presLum 1.00 "},
        {"vignette", {{"val", F, 0.5}, {"dist", F, 0.5}}, "  vignette: val 0.50 dist 0.50"},
        {"fisheye",
         {{"val", F, 1}, {"zoom", F, 0.1667f}, {"pan", F, 0.5}, {"bg", I, static_cast<int32_t>(0xFF000000u)}},
         "  fisheye: val 1.00 zoom 0.17 pan 0.50 bg #FF000000"},
        {"flip", {{"dir", I, 0}}, "  flip: 0"},
        {"quickRot", {{"rot", I, 0}}, "  quickRot: rot 0"},
        {"freeRot", {{"rot", F, 0}}, "  freeRot: 0.00"},
        {"tiltShift",
         {{"val", F, 0.5}, {"angle", F, 0}, {"stdev", F, 5}},
         "  tiltShift: val 0.50 angle 0.00 stdev 5.00"},
        {"crop", {{"x", F, 0}, {"y", F, 0}, {"w", F, 1}, {"h", F, 1}}, "  crop: x 0.00 y 0.00 w 1.00 h 1.00"},
        {"fx", {{"id", I, 0}, {"val", F, 0.5}, {"val2", F, 0.5}, {"val3", F, 0.5}}, "  fx: id 0 val 0.50 (0.50 0.50)"},
        {"lut", {{"id", I, 0}, {"val", F, 1}}, "  lut: id 0 val 1.00"},
        {"mirror", {{"val", F, 0.5}}, "  mirror: val 0.50"},
    };
    return filters;
}

// The capture lives only for this call. Any number of lines other than one yields a text such as
// "(0 lines)", which matches no expected line and shows the count in the failure message.
std::string printed(IZrFilter& filter) {
    test::LogCapture log;
    filter.print();
    std::vector<std::string> lines = log.lines();
    return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " lines)";
}

TEST(FilterRegistry, HoldsEveryFilterWithItsArgumentsAndDumpLine) {
    std::set<std::string> names;
    for (const auto& [name, factory] : filterRegistry()) names.insert(name);
    std::set<std::string> expected;
    for (const ExpectedFilter& entry : expectedFilters()) expected.insert(entry.name);
    // Comparing whole sets catches both a filter missing from the registry and one missing from
    // the table.
    EXPECT_EQ(names, expected);

    for (const ExpectedFilter& entry : expectedFilters()) {
        SCOPED_TRACE(entry.name);
        ZrFilterPtr filter = createFilter(entry.name);
        ASSERT_TRUE(filter);
        // The registry's key is not stored in the new filter's own name.
        EXPECT_TRUE(filter->name.empty());
        const std::vector<ZrArg*>& args = filter->declaredArgs();
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(args.size(), entry.args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            EXPECT_EQ(args[i]->name(), entry.args[i].name);
            EXPECT_EQ(args[i]->type(), entry.args[i].type) << entry.args[i].name;
            EXPECT_DOUBLE_EQ(args[i]->defaultValue(), entry.args[i].defaultValue) << entry.args[i].name;
            // A new filter already holds its defaults before anything is parsed.
            EXPECT_DOUBLE_EQ(args[i]->number(), entry.args[i].defaultValue) << entry.args[i].name;
        }
        EXPECT_EQ(printed(*filter), "I " + entry.defaultDump);
    }
}

TEST(FilterRegistry, MatchesNamesExactlyAndSilently) {
    test::LogCapture log;
    for (const char* name : {"Hdr", "hdr ", " hdr", "HDR", "", "quickrot", "fx2", "unknown"}) {
        EXPECT_EQ(createFilter(name), nullptr) << "'" << name << "'";
    }
    EXPECT_TRUE(log.lines().empty());
    // Shows that the exact spelling is found, so the misses above come from the spelling.
    EXPECT_NE(createFilter("hdr"), nullptr);
}

TEST(FilterRegistry, ParsingResetsEveryArgumentToItsDefault) {
    for (const ExpectedFilter& entry : expectedFilters()) {
        // The look filter validates its id against the look table; its tests live with the looks.
        if (entry.name == "lut") continue;
        SCOPED_TRACE(entry.name);
        ZrFilterPtr filter = createFilter(entry.name);
        ZrFilterArgsMap changed;
        // A value each declaration accepts that is not its default.
        std::map<std::string, double> accepted;
        for (ZrArg* arg : filter->declaredArgs()) {
            const ZrArgRange& range = arg->info().range;
            // Start value for an argument whose range is neither a list of choices nor an
            // interval; the branches below replace it otherwise. An interval from 0 to 1 gives
            // 0.3.
            double value = arg->type() == I ? 90.0 : 0.3;
            if (range.kind() == ZrArgRange::Kind::Choices)
                value = range.choices().back().value;
            else if (range.kind() == ZrArgRange::Kind::Interval)
                value = range.min() + (range.max() - range.min()) * 0.3;
            // Int arguments drop the fraction when parsed, so the expected value must be whole as
            // well.
            if (arg->type() == I) value = std::trunc(value);
            // Narrowed as the argument itself stores it: 0.3 becomes about 0.300000012, too far
            // from the double 0.3 for EXPECT_DOUBLE_EQ.
            if (arg->type() == ZrArgType::Float) value = static_cast<float>(value);
            // If the chosen value equalled the default, the reset below would prove nothing.
            ASSERT_NE(value, arg->defaultValue()) << arg->name();
            accepted[arg->name()] = value;
            changed[arg->name()] = value;
        }
        EXPECT_TRUE(filter->parseArgs(ZrFilterArgsDict(changed)));
        for (ZrArg* arg : filter->declaredArgs())
            EXPECT_DOUBLE_EQ(arg->number(), accepted[arg->name()]) << arg->name();

        test::LogCapture log;
        // The same filter parses again, now with no arguments, so the values from the first parse
        // must not survive.
        filter->parseArgs(ZrFilterArgsDict());
        for (ZrArg* arg : filter->declaredArgs()) EXPECT_DOUBLE_EQ(arg->number(), arg->defaultValue()) << arg->name();
    }
}

TEST(FilterRegistry, DumpLinesPrintTheCurrentArguments) {
    struct Case {
        std::string name;
        ZrFilterArgsMap args;
        std::string line;
    };
    // Arguments left out print their defaults, such as toon's stdev 20.00. The Int style 3.9 is
    // cut to 3, pxsize 2.7 prints as 2 although it is a Float, and rot -90 is shown as 270. The
    // colour 0x80FF0000 travels as the negative number -2130771968 and still prints as its eight
    // hex digits.
    const std::vector<Case> cases = {
        {"balance", {{"r", 0.25}, {"g", 1.0}, {"b", 0.0}, {"presLum", 0.5}}, "  balance: r 0.25 g 1.00 b 0.00 presLum 0.50 "},
        {"toon", {{"style", 3.9}, {"pxsize", 2.7}, {"val", 0.126}}, "  toon: style 3 val 0.13 pxsize 2 stdev 20.00"},
        {"fisheye", {{"bg", static_cast<double>(static_cast<int32_t>(0x80FF0000u))}}, "  fisheye: val 1.00 zoom 0.17 pan 0.50 bg #80FF0000"},
        {"quickRot", {{"rot", -90.0}}, "  quickRot: rot 270"},
        {"freeRot", {{"rot", -12.345}}, "  freeRot: -12.35"},
        {"flip", {{"dir", 2.0}}, "  flip: 2"},
        {"gblur", {{"stdev", 3.0}}, "  gblur: stdev 3.00 (relative to 1000)"},
        {"fx", {{"id", 303.0}, {"val", 1.0}, {"val2", 0.167}}, "  fx: id 303 val 1.00 (0.17 0.50)"},
        {"crop", {{"x", 0.25}, {"y", 0.126}, {"w", 0.5}, {"h", 0.75}}, "  crop: x 0.25 y 0.13 w 0.50 h 0.75"},
    };
    for (const Case& c : cases) {
        ZrFilterPtr filter = createFilter(c.name);
        ASSERT_TRUE(filter->parseArgs(ZrFilterArgsDict(c.args))) << c.name;
        EXPECT_EQ(printed(*filter), "I " + c.line);
    }
}

TEST(FilterRegistry, TrackInfoOfHdrAndFxOnly) {
    struct Case {
        std::string name;
        ZrFilterArgsMap args;
        std::string text;
    };
    // For hdr the text is macro, micro and top in percent, without stdev: micro 0.004 is 0.4
    // percent and gives 0. For fx it is the id, and the other filters tried here give an empty
    // text.
    const std::vector<Case> cases = {
        {"hdr", {}, "50,50,20"},
        {"hdr", {{"macro", 0.125}}, "13,50,20"},  // 12.5 rounds away from zero
        {"hdr", {{"macro", 0.0}, {"micro", 0.004}, {"top", 1.0}}, "0,0,100"},
        {"fx", {}, "0"},
        {"fx", {{"id", 303.0}}, "303"},
        {"adjust", {{"contrast", 0.9}}, ""},
        {"crop", {}, ""},
        {"toon", {}, ""},
    };
    for (const Case& c : cases) {
        ZrFilterPtr filter = createFilter(c.name);
        filter->parseArgs(ZrFilterArgsDict(c.args));
        EXPECT_EQ(filter->trackInfo(), c.text) << c.name;
    }
    // Values that parsing refuses still format soundly when code sets them itself.
    ZrFilterHdr hdr;
    // -12.5 percent also rounds away from zero, to -13.
    hdr.macro.set(-0.125f);
    hdr.micro.set(0.004f);
    hdr.top.set(1.0f);
    EXPECT_EQ(hdr.trackInfo(), "-13,0,100");
    // 1e32 percent does not fit an int, so the text shows the largest 32-bit value.
    hdr.macro.set(1e30f);
    hdr.micro.set(0.5f);
    hdr.top.set(0.2f);
    EXPECT_EQ(hdr.trackInfo(), "2147483647,50,20");
}

}  // namespace
