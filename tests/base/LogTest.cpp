/*
 * Checks printf-style formatting, the level letter that starts each captured log line, and how
 * filter arguments are converted when read as numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/ZrLog.h"
#include "tests/support/LogCapture.h"

TEST(FormatText, FormatsShortAndLongTexts) {
    EXPECT_EQ(zr::formatText("%d,%d,%d", 50, 50, 20), "50,50,20");
    // Long enough to show that nothing is cut off: 5 + 250 + 4 = 259 characters.
    std::string longPath(250, 'p');
    std::string text = zr::formatText("path %s end", longPath.c_str());
    EXPECT_EQ(text, "path " + longPath + " end");
    EXPECT_EQ(text.size(), 259u);
}

TEST(Log, LinesCarryTheirLevelLetter) {
    test::LogCapture capture;
    zr::logError("Unable to save the %s", "image");
    zr::logInfo("%d filters", 1);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"E Unable to save the image", "I 1 filters"}));
}

#include "engine/core/ZrFilterArgs.h"

TEST(FilterArgsDict, IntegerReadsTruncateAndKeepColourBits) {
    // 4278190080 is 0xFF000000, above the int32_t maximum but within 32 bits, so its bits are kept
    // in a negative number. 1e12 does not fit in 32 bits and stops at the maximum instead.
    ZrFilterArgsDict args({{"rot", 89.9}, {"neg", -2.7}, {"bg", 4278190080.0}, {"huge", 1e12},
                           {"text", std::string("12")}});
    struct Case {
        const char* name;
        int32_t expected;
    } cases[] = {{"rot", 89}, {"neg", -2}, {"bg", static_cast<int32_t>(0xFF000000u)},
                 {"huge", 2147483647}, {"text", 12}};
    for (const Case& c : cases) {
        int32_t value = 0;
        EXPECT_TRUE(args.getInt(c.name, value)) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
    // A failed read must leave the caller's default alone.
    int32_t untouched = 7;
    EXPECT_FALSE(args.getInt("absent", untouched));
    EXPECT_EQ(untouched, 7);
    float real = 0;
    EXPECT_TRUE(args.getFloat("rot", real));
    EXPECT_FLOAT_EQ(real, 89.9f);
}
