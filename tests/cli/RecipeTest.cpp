// Edit recipes and --filter flags: what they accept, the errors they give, and that a recipe's
// text reads back to its steps.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/api/ZrRecipe.h"
#include "tests/support/LogCapture.h"

namespace {

using Steps = std::vector<ZrRecipeStep>;

// Runs recipe texts and --filter flags through their parsers, steps through the registry check,
// and steps through the serializer and back. parseRecipe and parseFilterFlag both return a
// ZrRecipeParse, with steps on success and an error text on failure, so the two share these case
// tables. Parsing settles only the form: whether a filter exists and its values are in range is
// decided later by resolveRecipeStep and checkRecipeStep. That is why a parse case may hold
// values, such as a lut id given as text, that say nothing about what the filter accepts.
struct GoodCase {
    const char* text;
    Steps steps;
};

// The error must not be empty: searching for an empty text succeeds in any string, so such a case
// would prove nothing.
struct BadCase {
    const char* text;
    const char* error;  // a part of the expected error text
};

// Used only in failure messages. The tests compare the steps themselves, so a serializer fault
// can't hide a parser fault.
std::string describe(const Steps& steps) { return serializeRecipe(steps); }

TEST(RecipeParse, AcceptsBothFormsAndEveryValueKind) {
    // Numbers arrive as doubles however they are written: -90 becomes -90.0, 1e-3 becomes 0.001
    // and 2.5E2 becomes 250.0. A missing "args" and an empty one give the same step, and key order
    // inside an object doesn't matter.
    const GoodCase cases[] = {
        {R"({"version": 1, "filters": [{"filter": "adjust", "args": {"contrast": 0.7}}]})",
         {{"adjust", {{"contrast", 0.7}}}}},
        {R"([{"filter": "adjust", "args": {"contrast": 0.7}}, {"filter": "inv"}])",
         {{"adjust", {{"contrast", 0.7}}}, {"inv", {}}}},
        {R"({"filters": [{"args": {}, "filter": "crop"}], "version": 1})", {{"crop", {}}}},
        {R"({"version": 1, "filters": []})", {}},
        {"[]", {}},
        {R"([{"filter": "quickRot", "args": {"rot": -90}},
             {"filter": "fx", "args": {"id": 303, "val": 1e-3, "val2": 2.5E2}}])",
         {{"quickRot", {{"rot", -90.0}}}, {"fx", {{"id", 303.0}, {"val", 0.001}, {"val2", 250.0}}}}},
        // Texts pass through as texts; the registry check decides what a filter accepts.
        {R"([{"filter": "lut", "args": {"id": "203"}}])", {{"lut", {{"id", std::string("203")}}}}},
        // Steps keep their order, and one filter may come twice.
        {R"([{"filter": "inv"}, {"filter": "crop"}, {"filter": "inv"}])",
         {{"inv", {}}, {"crop", {}}, {"inv", {}}}},
    };
    for (const GoodCase& c : cases) {
        ZrRecipeParse parsed = parseRecipe(c.text);
        EXPECT_TRUE(parsed.ok()) << c.text << "\n" << parsed.error;
        EXPECT_EQ(parsed.steps, c.steps) << c.text << "\ngot " << describe(parsed.steps);
    }
}

TEST(RecipeParse, RefusesBadTextsWithAnErrorThatSaysWhere) {
    // The expected position depends on the form: a bare list gives [0], the versioned object gives
    // filters[1]. A repeated key is refused even when both values agree, as with "version". 1e400
    // is valid JSON grammar but lies beyond the largest double, about 1.8e308, so it fails as a
    // number and not as syntax.
    const BadCase cases[] = {
        {"", "parse error"},
        {"recipe", "parse error"},
        {"[{\"filter\": \"inv\"}] trailing", "parse error"},
        {"[{\"filter\": \"inv\"}", "parse error"},
        {"42", "expected a recipe object or a list of filters"},
        {R"({"filters": []})", "missing \"version\""},
        {R"({"version": 2, "filters": []})", "unsupported recipe version 2"},
        {R"({"version": 0, "filters": []})", "unsupported recipe version 0"},
        {R"({"version": "1", "filters": []})", "\"version\" must be a whole number"},
        {R"({"version": 1.5, "filters": []})", "\"version\" must be a whole number"},
        {R"({"version": 1})", "missing \"filters\""},
        {R"({"version": 1, "filters": {}})", "\"filters\" must be a list"},
        {R"({"version": 1, "filters": [], "name": "x"})", "unknown key \"name\""},
        {R"({"version": 1, "version": 1, "filters": []})", "duplicate key \"version\""},
        {"[1]", "[0]: expected an object"},
        {R"({"version": 1, "filters": [{"filter": "inv"}, "crop"]})", "filters[1]: expected an object"},
        {R"([{"args": {}}])", "[0]: missing \"filter\""},
        {R"([{"filter": ""}])", "[0].filter: expected a filter name"},
        {R"([{"filter": 7}])", "[0].filter: expected a filter name"},
        {R"([{"filter": "inv", "arg": {}}])", "[0]: unknown key \"arg\""},
        {R"([{"filter": "inv", "args": [1]}])", "[0].args: expected an object"},
        {R"([{"filter": "adjust", "args": {"contrast": null}}])", "[0].args.contrast: expected a number"},
        {R"([{"filter": "adjust", "args": {"contrast": true}}])", "[0].args.contrast: expected a number"},
        {R"([{"filter": "adjust", "args": {"contrast": {"v": 1}}}])", "[0].args.contrast: expected a number"},
        {R"([{"filter": "adjust", "args": {"contrast": 1e400}}])", "number overflow"},
        {R"([{"filter": "adjust", "args": {"": 1}}])", "[0].args: an argument name is empty"},
        {R"([{"filter": "adjust", "args": {"contrast": 0.2, "contrast": 0.9}}])",
         "duplicate key \"contrast\""},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
         "nested too deeply"},
    };
    for (const BadCase& c : cases) {
        ZrRecipeParse parsed = parseRecipe(c.text);
        EXPECT_FALSE(parsed.ok()) << c.text;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos)
            << c.text << "\nexpected: " << c.error << "\ngot: " << parsed.error;
        // Steps read before the error must be dropped too: in the filters[1] case a valid "inv"
        // comes first, yet the list has to be empty.
        EXPECT_TRUE(parsed.steps.empty()) << c.text;
        // The library's exception identifiers mean nothing to a user.
        EXPECT_EQ(parsed.error.find("json.exception"), std::string::npos) << parsed.error;
    }
}

// Hostile texts: a recipe's error line stays one short line, whatever the recipe holds.
TEST(RecipeParse, ErrorLinesQuoteAShortenedPrintableValue) {
    const std::string megabyte(1 << 20, 'a');
    struct Case {
        std::string text;
        std::string quoted;  // the value as the error line shows it
    };
    const std::string shortened = std::string(60, 'a') + "\u2026";
    const Case cases[] = {
        {R"([{"filter": "inv", "args": {")" + megabyte + R"(": 1}}])", "\"" + shortened + "\""},
        {R"([{"filter": "lut", "args": {"name": ")" + megabyte + R"("}}])", "\"" + shortened + "\""},
        {R"([{"filter": ")" + megabyte + R"("}])", "\"" + shortened + "\""},
        {R"([{"filter": "adjust", "args": {")" + megabyte + R"(": null}}])", "[0].args." + shortened + ":"},
        // The parser's own message quotes the token it stopped in.
        {R"([{"filter": ")" + megabyte + "\x01\"}]", "last read: '\"" + std::string(59, 'a') + "\u2026'"},
        // Control characters would act on the terminal.
        {R"([{"filter": "inv\u001b[2J"}])", "\"inv\\x1B[2J\""},
        {R"([{"filter": "inv", "args": {"a\u0007b": 1}}])", "\"a\\x07b\""},
    };
    for (const Case& c : cases) {
        ZrRecipeParse parsed = parseRecipe(c.text);
        if (parsed.ok()) parsed.error = resolveRecipeSteps(parsed.steps);
        EXPECT_FALSE(parsed.ok());
        EXPECT_NE(parsed.error.find(c.quoted), std::string::npos) << c.quoted << "\ngot: " << parsed.error.substr(0, 300);
        EXPECT_LT(parsed.error.size(), 400u) << parsed.error.substr(0, 300);
        EXPECT_EQ(parsed.error.find('\x1b'), std::string::npos);
    }
}

// The parser stops at a NUL byte; what follows must not be lost silently.
TEST(RecipeParse, RefusesANulByteAnywhere) {
    using namespace std::string_literals;
    const std::string cases[] = {
        "[{\"filter\": \"inv\"}]\0[{\"filter\": \"nope\"}]"s,
        "[{\"filter\": \"inv\"}\0]"s,
        "\0"s,
        "[{\"filter\": \"lut\", \"args\": {\"name\": \"June\0\"}}]"s,
    };
    for (const std::string& text : cases) {
        ZrRecipeParse parsed = parseRecipe(text);
        EXPECT_FALSE(parsed.ok()) << text.size();
        EXPECT_NE(parsed.error.find("the recipe holds a NUL byte at offset " + std::to_string(text.find('\0'))),
                  std::string::npos)
            << parsed.error;
    }
}

TEST(RecipeParse, SurvivesHugeNestingWithoutDeepRecursion) {
    // A parser that calls itself once per bracket could use up the stack at 200000 levels and take
    // the whole test program down. This text is balanced, so missing brackets can't be the reason
    // for refusing it.
    std::string text(200000, '[');
    text += std::string(200000, ']');
    EXPECT_FALSE(parseRecipe(text).ok());
    // This one is also malformed from its second brace, where a key has to stand. Only ok() is
    // checked, because either reason for refusing would do.
    EXPECT_FALSE(parseRecipe(std::string(200000, '{')).ok());
}

TEST(RecipeSerialize, ReadsBackToTheSameSteps) {
    // The numbers need full precision: 1/3 written with six digits would read back as 0.333333 and
    // differ. 5e-324 is the smallest positive double and 1.7976931348623157e308 the largest finite
    // one, so rounding either outward would lose it. The note text needs its quote, backslash and
    // newline escaped to survive.
    const Steps recipes[] = {
        {},
        {{"adjust", {{"contrast", 0.7}, {"saturation", 0.1}, {"exposure", 1.0 / 3.0}}}},
        {{"inv", {}}, {"quickRot", {{"rot", -270.0}}}, {"inv", {}}},
        {{"fx", {{"id", 303.0}, {"val", 5e-324}, {"val2", 1.7976931348623157e308}}}},
        {{"lut", {{"id", std::string("203")}, {"note", std::string("quote \" and \\ and \n")}}}},
        {{"crop", {{"x", -0.0}, {"y", 0.25}, {"w", 0.5}, {"h", 0.5}}}},
    };
    for (const Steps& steps : recipes) {
        std::string text = serializeRecipe(steps);
        ZrRecipeParse parsed = parseRecipe(text);
        EXPECT_TRUE(parsed.ok()) << text << "\n" << parsed.error;
        EXPECT_EQ(parsed.steps, steps) << text;
    }
}

TEST(RecipeSerialize, NamesLooksAndEffectsBesideTheirIds) {
    const Steps steps = {{"lut", {{"id", 300.0}, {"val", 0.8}}},
                         {"fx", {{"id", 109.0}}},
                         {"fx", {{"id", 999.0}}},
                         {"lut", {{"id", 301.0}}}};
    const std::string text = serializeRecipe(steps);
    for (const char* written : {"\"id\": 300.0,\n        \"name\": \"Hollywood\",\n        \"val\": 0.8",
                                "\"id\": 109.0,\n        \"name\": \"Grain 1\"\n",
                                "\"id\": 999.0\n", "\"id\": 301.0,\n        \"name\": \"1930\"\n"})
        EXPECT_NE(text.find(written), std::string::npos) << written << "\nin\n" << text;
    // Reading folds each name into its id.
    ZrRecipeParse parsed = parseRecipe(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.steps, steps);

    // A name edited by hand that no longer matches the id is refused, with both.
    std::string edited = text;
    edited.replace(edited.find("Hollywood"), 9, "Sundown");
    EXPECT_EQ(parseRecipe(edited).error,
              "filters[0]: \"id\" 300 and \"name\" \"Sundown\" of filter \"lut\" disagree: "
              "\"Sundown\" is 305; give one of them");
}

TEST(RecipeSerialize, FilterFlagTextReadsBackToTheStep) {
    const Steps steps = {{"lut", {{"id", 300.0}, {"val", 0.8}}},
                         {"lut", {{"id", 302.0}}},
                         {"fx", {{"id", 999.0}, {"val", 0.25}}},
                         {"adjust", {{"contrast", 0.7}, {"saturation", 1.0 / 3.0}}},
                         {"inv", {}}};
    const char* texts[] = {"lut:name=Hollywood,val=0.8", "lut:name=1960", "fx:id=999,val=0.25",
                           "adjust:contrast=0.7,saturation=0.3333333333333333", "inv"};
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(filterFlagText(steps[i]), texts[i]);
        ZrRecipeParse parsed = parseFilterFlag(filterFlagText(steps[i]));
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        ASSERT_EQ(resolveRecipeStep(parsed.steps.front()), "");
        EXPECT_EQ(parsed.steps.front(), steps[i]) << texts[i];
    }
}

TEST(RecipeSerialize, WritesTheVersionedForm) {
    // The whole text is compared, so layout counts: two-space indents, a final newline, and
    // "args": {} even for a filter without arguments. A writer that sorts its keys would put
    // "args" before "filter" and "filters" before "version", and fail.
    std::string text = serializeRecipe({{"adjust", {{"contrast", 0.7}}}, {"inv", {}}});
    EXPECT_EQ(text,
              "{\n"
              "  \"version\": 1,\n"
              "  \"filters\": [\n"
              "    {\n"
              "      \"filter\": \"adjust\",\n"
              "      \"args\": {\n"
              "        \"contrast\": 0.7\n"
              "      }\n"
              "    },\n"
              "    {\n"
              "      \"filter\": \"inv\",\n"
              "      \"args\": {}\n"
              "    }\n"
              "  ]\n"
              "}\n");
}

TEST(FilterFlag, ParsesNamesAndNumbers) {
    const GoodCase cases[] = {
        {"inv", {{"inv", {}}}},
        {"adjust:contrast=0.7", {{"adjust", {{"contrast", 0.7}}}}},
        {"crop:x=0.25,y=0.25,w=0.5,h=0.5",
         {{"crop", {{"x", 0.25}, {"y", 0.25}, {"w", 0.5}, {"h", 0.5}}}}},
        {" adjust : contrast = 0.7 , saturation=1 ",
         {{"adjust", {{"contrast", 0.7}, {"saturation", 1.0}}}}},
        {"quickRot:rot=-90", {{"quickRot", {{"rot", -90.0}}}}},
        {"fx:id=303,val=+1", {{"fx", {{"id", 303.0}, {"val", 1.0}}}}},
        {"usm:val=.5,stdev=2e1", {{"usm", {{"val", 0.5}, {"stdev", 20.0}}}}},
        {"gblur:stdev=3", {{"gblur", {{"stdev", 3.0}}}}},
        // Hexadecimal for colours; a text is a name for the check to resolve.
        {"fisheye:bg=0xFF000000", {{"fisheye", {{"bg", 4278190080.0}}}}},
        {"lut:id=Full Moon", {{"lut", {{"id", std::string("Full Moon")}}}}},
        // Under the argument that takes names, a name that looks like a number stays a name.
        {"lut:name=1930", {{"lut", {{"name", std::string("1930")}}}}},
        {"lut:name=1960,val=0.5", {{"lut", {{"name", std::string("1960")}, {"val", 0.5}}}}},
    };
    for (const GoodCase& c : cases) {
        ZrRecipeParse parsed = parseFilterFlag(c.text);
        EXPECT_TRUE(parsed.ok()) << c.text << "\n" << parsed.error;
        EXPECT_EQ(parsed.steps, c.steps) << c.text << "\ngot " << describe(parsed.steps);
    }
}

TEST(FilterFlag, RefusesMalformedFlags) {
    const BadCase cases[] = {
        {"", "missing filter name"},
        {":contrast=1", "missing filter name"},
        {"adjust:", "no arguments after ':'"},
        {"adjust:  ", "no arguments after ':'"},
        {"adjust:contrast", "argument \"contrast\" has no '=VALUE'"},
        {"adjust:contrast=", "argument \"contrast\" has no value after '='"},
        {"adjust:contrast=high", "value \"high\" of argument \"contrast\" of filter \"adjust\" is not a number"},
        {"adjust:contrast=0.7x", "is not a number"},
        {"adjust:contrast=0,7", "argument \"7\" has no '=VALUE'"},
        {"adjust:contrast=0x10", "16 is out of range"},
        {"adjust:contrast=0x", "is not a number"},
        {"look:Cinematic", "unknown filter \"look\"; did you mean \"lut\"?"},
        {"lut:Cinematic", "has no '=VALUE' (write lut:name=Cinematic to give it by name)"},
        {"adjust:contrast=nan", "is not a number"},
        {"adjust:contrast=inf", "is not a number"},
        {"adjust:contrast=-inf", "is not a number"},
        {"adjust:contrast=1e400", "is not a number"},
        {"adjust:contrast=++1", "is not a number"},
        {"adjust:contrast=0.5,contrast=0.6", "argument \"contrast\" given twice"},
        {"adjust:contrast=0.5,,saturation=1", "an empty argument between commas"},
        {"adjust:contrast=0.5,", "an empty argument between commas"},
        {"adjust:=1", "missing argument name"},
        {"ad just", "filter name \"ad just\" is not letters, digits and '_'"},
        {"adjust:con-trast=1", "argument name \"con-trast\" is not letters"},
        {"adjust:a=1:b=2", "unknown argument \"a\" of filter \"adjust\""},
        {"\xff\xfe:a=1", "is not letters, digits and '_'"},
        {"lut:id=Cine\xffmatic", "value \"Cine\xffmatic\" of argument \"id\" is neither a number nor a name"},
    };
    for (const BadCase& c : cases) {
        // What the command line does with a flag: read it, then check and resolve the step.
        ZrRecipeParse parsed = parseFilterFlag(c.text);
        if (parsed.ok()) parsed.error = resolveRecipeStep(parsed.steps.front());
        EXPECT_FALSE(parsed.ok()) << c.text;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos)
            << c.text << "\nexpected: " << c.error << "\ngot: " << parsed.error;
    }
    // A name given beside its id is checked as the flag is read, as a recipe's is, so that a
    // flag that reads is one whose recipe form reads too.
    ZrRecipeParse both = parseFilterFlag("fx:id=abc,name=zzz");
    EXPECT_FALSE(both.ok());
    EXPECT_NE(both.error.find("no value is named \"zzz\""), std::string::npos) << both.error;
}

TEST(RecipeCheck, ChecksStepsAgainstTheRegistry) {
    struct Case {
        ZrRecipeStep step;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {{"adjust", {{"contrast", 0.7}, {"saturation", 0.2}}}, ""},
        {{"inv", {}}, ""},
        {{"quickRot", {{"rot", -90.0}}}, ""},
        {{"fx", {{"id", 303.0}, {"val", 1.0}}}, ""},
        {{"nope", {}}, "unknown filter \"nope\""},
        {{"Hdr", {}}, "unknown filter \"Hdr\""},
        {{"hdr ", {}}, "unknown filter \"hdr \""},
        {{"adjust", {{"bogus", 1.0}}},
         "unknown argument \"bogus\" of filter \"adjust\" (it takes contrast, saturation"},
        {{"inv", {{"val", 1.0}}}, "(it takes no arguments)"},
        {{"adjust", {{"contrast", std::string("0.7")}}},
         "value \"0.7\" of argument \"contrast\" of filter \"adjust\" is not a number"},
        {{"quickRot", {{"rot", 1.5}}},
         "argument \"rot\" of filter \"quickRot\" must be a whole number; allowed: multiples of 90"},
        {{"fisheye", {{"bg", 4278190080.0}}}, ""},
        {{"fisheye", {{"bg", -16777216.0}}}, ""},
        {{"lut", {{"id", 4294967296.0}}}, "argument \"id\" of filter \"lut\": 4294967296 does not fit in 32 bits"},
        {{"lut", {{"id", -2147483649.0}}}, "argument \"id\" of filter \"lut\": -2147483649 does not fit in 32 bits"},
        {{"quickRot", {{"rot", 45.0}}}, "argument \"rot\" of filter \"quickRot\": 45 is out of range; allowed: multiples of 90"},
        {{"quickRot", {{"rot", 2147483648.0}}}, "2147483648 does not fit in 32 bits; allowed: multiples of 90"},
        {{"adjust", {{"contrast", 1e308}}}, "1e+308 is not a finite 32-bit number; allowed: 0..1"},
        {{"flip", {{"dir", 5.0}}}, "5 is out of range; allowed: 0 (none), 1 (horizontal), 2 (vertical)"},
        {{"lut", {{"id", 77.0}}}, "77 is out of range; allowed: 0, 100..119, 200..218, 300..305"},
        {{"fx", {{"id", 5.0}}}, "5 is out of range; allowed: 101..105, 107..110"},
        {{"toon", {{"style", 4.0}}}, "4 is out of range; allowed: 1 (dodgeSketch), 2 (quantSketch), 3 (quantToon)"},
        {{"lut", {{"id", std::string("Cinematc")}}}, "no value is named \"Cinematc\"; did you mean \"Cinematic\"?"},
        {{"lut", {{"id", std::string("Full Moon")}}}, ""},
        {{"lut", {{"name", std::string("full-moon")}}}, ""},
        {{"lut", {{"name", 303.0}}}, "no value is named \"303\""},
        {{"lut", {{"name", 1.5}}}, "argument \"name\" of filter \"lut\" must be a name"},
        // Names that look like numbers are names under "name", and "id" says how to give them.
        {{"lut", {{"name", std::string("1930")}}}, ""},
        {{"lut", {{"name", 1960.0}}}, ""},
        {{"lut", {{"id", 1930.0}}}, "1930 is out of range; allowed: 0, 100..119, 200..218, 300..305; "
                                    "\"1930\" is the name of 301: write lut:name=1930 or lut:id=301"},
        // Both given, as written recipes carry them: they must name the same look.
        {{"lut", {{"name", std::string("June")}, {"id", 200.0}}}, ""},
        {{"lut", {{"name", std::string("Cinematic")}, {"id", std::string("Hollywood")}}}, ""},
        {{"lut", {{"name", std::string("June")}, {"id", 201.0}}},
         "\"id\" 201 and \"name\" \"June\" of filter \"lut\" disagree: \"June\" is 200; give one of them"},
        {{"fx", {{"name", std::string("Grain 1")}, {"id", 110.0}}}, "\"Grain 1\" is 109"},
        {{"lut", {{"name", std::string("Junee")}, {"id", 200.0}}}, "no value is named \"Junee\""},
        {{"adjust", {{"contrat", 0.5}}}, "did you mean \"contrast\"?"},
        {{"ajust", {}}, "unknown filter \"ajust\"; did you mean \"adjust\"?"},
        {{"look", {}}, "unknown filter \"look\"; did you mean \"lut\"?"},
        {{"zzzzz", {}}, "unknown filter \"zzzzz\" (the filters are adjust, alpha, alphaBeta, "},
        // Crop: fractions in 0..1 and a rectangle inside the image, with rounding forgiven.
        {{"crop", {{"x", 0.25}, {"w", 0.75}}}, ""},
        {{"crop", {{"x", 0.3}, {"w", 0.70005}}}, ""},
        {{"crop", {{"w", 1.00005}}}, ""},
        {{"crop", {{"x", 0.5}, {"w", 0.6}}}, "x + w is 1.1"},
        {{"crop", {{"y", 0.5}, {"h", 0.5002}}}, "y + h is 1.0002"},
        {{"crop", {{"w", 1000.0}}}, "argument \"w\" of filter \"crop\": 1000 is out of range; allowed: 0..1"},
        {{"crop", {{"x", -1.0}}}, "-1 is out of range"},
        {{"crop", {{"x", 2.0}, {"y", 2.0}, {"w", 1.0}, {"h", 1.0}}}, "is out of range"},
        {{"crop", {{"w", 0.0}}}, "must be above 0"},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        std::string error = checkRecipeStep(c.step);
        if (*c.error == '\0') {
            EXPECT_EQ(error, "") << c.step.filter;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos)
                << c.step.filter << "\nexpected: " << c.error << "\ngot: " << error;
        }
    }
}

TEST(RecipeCheck, NamesBecomeIdsAndSuggestionsCanBeTyped) {
    struct Case {
        const char* flag;
        ZrFilterArgsMap resolved;
    };
    const Case cases[] = {
        {"lut:name=1930", {{"id", 301.0}}},
        {"lut:name=1960,val=0.5", {{"id", 302.0}, {"val", 0.5}}},
        {"lut:name=Hollywood", {{"id", 300.0}}},
        {"lut:id=300,name=cinematic", {{"id", 300.0}}},
        {"fx:name=grain 1", {{"id", 109.0}}},
    };
    for (const Case& c : cases) {
        ZrRecipeParse parsed = parseFilterFlag(c.flag);
        ASSERT_TRUE(parsed.ok()) << c.flag << "\n" << parsed.error;
        EXPECT_EQ(resolveRecipeStep(parsed.steps.front()), "") << c.flag;
        EXPECT_EQ(parsed.steps.front().args, c.resolved) << c.flag;
    }

    // A suggestion is typed where the mistake was: under "id" a name that reads as a number
    // would be taken for a number, so it comes with its id; under "name" it is typed as it is.
    struct Suggestion {
        const char* flag;
        const char* suggested;
    };
    const Suggestion suggestions[] = {
        {"lut:id=196O", "did you mean \"1960\" (id 302) or \"1930\" (id 301)?"},
        {"lut:name=196O", "did you mean \"1960\" or \"1930\"?"},
        {"lut:name=Holywood", "did you mean \"Hollywood\"?"},
    };
    for (const Suggestion& c : suggestions) {
        ZrRecipeParse parsed = parseFilterFlag(c.flag);
        ASSERT_TRUE(parsed.ok()) << c.flag;
        std::string error = resolveRecipeStep(parsed.steps.front());
        EXPECT_NE(error.find(c.suggested), std::string::npos) << c.flag << "\n" << error;
    }
}

TEST(RecipeCheck, NamesTheFirstBadStepAndKeepsTheFiltersOwnReason) {
    test::LogCapture log;
    // Two steps are bad, at positions 1 and 2; the expected text names only the first. After the
    // "filters[1]: " prefix comes the same reason that the single-step check gives for a rotation
    // of 45.
    std::string error = checkRecipeSteps(
        {{"inv", {}}, {"quickRot", {{"rot", 45.0}}}, {"nope", {}}});
    EXPECT_EQ(error, "filters[1]: argument \"rot\" of filter \"quickRot\": 45 is out of range; "
                     "allowed: multiples of 90");
    // The check names the problem itself; nothing reaches the engine's log.
    EXPECT_TRUE(log.lines().empty());
    // Success is an empty text. A crop with only "w" passes, so the other sides may be left out.
    EXPECT_EQ(checkRecipeSteps({{"inv", {}}, {"crop", {{"w", 0.5}}}}), "");
}

}  // namespace

namespace {

// Joins without a trailing comma, which JSON would refuse: a count of 3 and "{}" give [{},{},{}],
// and a count of 0 gives [].
std::string listOf(size_t count, const std::string& item) {
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) text += (i ? "," : "") + item;
    return text + "]";
}

TEST(RecipeParse, BoundsTheFilterCountAndStopsEarly) {
    const std::string inv = R"({"filter": "inv"})";
    // The limit is inclusive: exactly kMaxRecipeFilters steps pass and one more fails. The
    // messages spell out 1000, so a change to the constant has to be made in these texts too.
    EXPECT_TRUE(parseRecipe(listOf(kMaxRecipeFilters, inv)).ok());
    EXPECT_EQ(parseRecipe(listOf(kMaxRecipeFilters + 1, inv)).error, "a recipe holds at most 1000 filters");
    const std::string withArgs = R"({"filter": "adjust", "args": {"contrast": 0.6}})";
    // This recipe has as many filters as allowed but 2001 objects: 1000 steps, 1000 "args" and the
    // outer one. It passes only if filters are counted, not every object.
    EXPECT_TRUE(parseRecipe(R"({"version": 1, "filters": )" + listOf(kMaxRecipeFilters, withArgs) + "}").ok());
    // 900 KB of empty objects: refused while it is read, not after a scan per object.
    std::string hostile = listOf(300000, "{}");
    auto start = std::chrono::steady_clock::now();
    // The very first {} already lacks its "filter", yet the count is the expected error. The limit
    // therefore has to be applied before the steps' contents are judged.
    EXPECT_EQ(parseRecipe(hostile).error, "a recipe holds at most 1000 filters");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time is printed and not checked, so a slow machine can't fail the test; a slowdown shows
    // only in the output.
    std::printf("300000 empty objects refused in %.4f s\n", seconds);
}

}  // namespace
