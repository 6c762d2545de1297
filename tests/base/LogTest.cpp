#include <gtest/gtest.h>

#include <string>

#include "engine/core/ZrLog.h"
#include "tests/support/LogCapture.h"

TEST(FormatText, FormatsShortAndLongTexts) {
    EXPECT_EQ(zr::formatText("%d,%d,%d", 50, 50, 20), "50,50,20");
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
