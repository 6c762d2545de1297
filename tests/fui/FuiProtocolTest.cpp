// The editing protocol as a user drives it: taps on the tools' icons, menu entries, options and
// buttons, slider moves, and the engine's filter stack after every step.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>

#include "app/fui/FuiWidget.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/fui/FuiTestSupport.h"

namespace {

// One user action and the exact lines the harness must report right after it. The vectors are
// compared whole, so line order, the filter count and each printed digit matter.
struct Step {
    // "tap NAME", "slide X", "ok", "cancel", or "undo" (the editing screen's undo with the tool
    // open: a cancel to the tool, then the tool closes).
    std::string action;
    // A "view M rot R" line comes first while a tool holds the view out of plain mode, then the
    // count line, then one line per filter in stack order. With Straighten open over an accepted
    // rotation that is "view 2 rot 0.00", "1 filters", "freeRot: -16.00".
    std::vector<std::string> stack;
};

// One walk through the tools. Its steps share a single harness, so each expectation builds on what
// the earlier steps left behind.
struct ProtocolCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<Step> steps;
};

// googletest finds this overload through the type's namespace and uses it to show the parameter in
// its output. Without it the struct would be printed as raw bytes.
void PrintTo(const ProtocolCase& protocolCase, std::ostream* out) { *out << protocolCase.name; }

// The count line as the engine prints it. The plural stays for one filter too, so "1 filters" is
// no slip here.
const std::string kNone = "0 filters";
const std::string kOne = "1 filters";

// Turns an action string into a harness call. rfind with start 0 can match only at the beginning,
// which makes it a prefix test.
void perform(test::FuiHarness& harness, const std::string& action) {
    if (action.rfind("tap ", 0) == 0) {
        // Drops the four characters of "tap " and keeps the rest whole, so names with spaces work:
        // "tap 90° right" looks for "90° right".
        harness.tap(QString::fromStdString(action.substr(4)));
    } else if (action.rfind("slide ", 0) == 0) {
        harness.slide(std::stod(action.substr(6)));
    } else if (action == "ok") {
        harness.ok();
    } else if (action == "cancel") {
        harness.cancel();
    } else if (action == "undo") {
        // The cancel must come while the tool is still open, since closing ends its view. In the
        // last case this drops the freshly pushed usm filter and leaves the accepted balance.
        if (FuiWidget* widget = harness.fui->openWidgetView()) widget->controlDone(false);
        harness.fui->closeWidget();
    } else {
        // FAIL returns from this function only; the test still compares the stack for that step
        // and goes on.
        FAIL() << "unknown action " << action;
    }
    // Lets queued events run before the caller reads the stack.
    QApplication::processEvents();
}

const std::vector<ProtocolCase>& protocolCases() {
    static const std::vector<ProtocolCase> cases = {
        {"HdrShowsItsDefaultsButKeepsThemOnlyOnItsOk",
         {
             {"tap HDR", {kOne, "hdr: macro 0.50 micro 0.50 top 0.20 stdev 20.00"}},
             {"tap HDR", {kNone}},
             {"tap HDR", {kOne, "hdr: macro 0.50 micro 0.50 top 0.20 stdev 20.00"}},
             {"cancel", {kNone}},
             {"tap HDR", {kOne, "hdr: macro 0.50 micro 0.50 top 0.20 stdev 20.00"}},
             {"ok", {kOne, "hdr: macro 0.50 micro 0.50 top 0.20 stdev 20.00"}},
         }},
        {"SliderToolsCancelTakesBackEvenAcceptedSliders",
         {
             {"tap Adjust", {kNone}},
             {"tap Contrast", {kNone}},
             {"slide 0.75", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"ok", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"cancel", {kNone}},
             {"tap HDR", {kOne, "hdr: macro 0.50 micro 0.50 top 0.20 stdev 20.00"}},
             {"tap Detail", {kOne, "hdr: macro 0.50 micro 0.50 top 0.20 stdev 20.00"}},
             {"slide 0.9", {kOne, "hdr: macro 0.50 micro 0.90 top 0.20 stdev 20.00"}},
             {"ok", {kOne, "hdr: macro 0.50 micro 0.90 top 0.20 stdev 20.00"}},
             {"cancel", {kNone}},
             {"tap Balance", {kNone}},
             {"tap Green", {kNone}},
             {"slide 0.2", {kOne, "balance: r 0.50 g 0.20 b 0.50 presLum 1.00 "}},
             {"ok", {kOne, "balance: r 0.50 g 0.20 b 0.50 presLum 1.00 "}},
             {"ok", {kOne, "balance: r 0.50 g 0.20 b 0.50 presLum 1.00 "}},
             {"tap Adjust", {kOne, "balance: r 0.50 g 0.20 b 0.50 presLum 1.00 "}},
             {"tap Exposure", {kOne, "balance: r 0.50 g 0.20 b 0.50 presLum 1.00 "}},
             {"slide 0.6", {"2 filters", "balance: r 0.50 g 0.20 b 0.50 presLum 1.00 ",
                            "adjust: contrast 0.50 saturation 0.50 gamma 0.50 exposure 0.60 colorTemp 0.50"}},
             {"ok", {"2 filters", "balance: r 0.50 g 0.20 b 0.50 presLum 1.00 ",
                     "adjust: contrast 0.50 saturation 0.50 gamma 0.50 exposure 0.60 colorTemp 0.50"}},
             {"ok", {"2 filters", "balance: r 0.50 g 0.20 b 0.50 presLum 1.00 ",
                     "adjust: contrast 0.50 saturation 0.50 gamma 0.50 exposure 0.60 colorTemp 0.50"}},
         }},
        {"AdjustContrastCancelledThenClosed",
         {
             {"tap Adjust", {kNone}},
             {"tap Contrast", {kNone}},
             {"slide 0.25", {kOne, "adjust: contrast 0.25 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"cancel", {kOne, "adjust: contrast 0.50 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"tap Adjust", {kNone}},
         }},
        {"AcceptedContrastSurvivesCancelledSaturation",
         {
             {"tap Adjust", {kNone}},
             {"tap Contrast", {kNone}},
             {"slide 0.75", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"ok", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"tap Saturation", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"slide 0.3", {kOne, "adjust: contrast 0.75 saturation 0.30 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"cancel", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"tap Brightness", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.50 exposure 0.50 colorTemp 0.50"}},
             {"slide 0.6", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.60 exposure 0.50 colorTemp 0.50"}},
             {"ok", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.60 exposure 0.50 colorTemp 0.50"}},
             {"tap Adjust", {kOne, "adjust: contrast 0.75 saturation 0.50 gamma 0.60 exposure 0.50 colorTemp 0.50"}},
         }},
        {"SharpenAndVignettePushWhenTheirSliderShows",
         {
             {"tap Sharpen", {kOne, "usm: stdev 1.00 val 0.50 thres 0.00"}},
             {"cancel", {kNone}},
             {"tap Vignette", {kOne, "vignette: val 0.50 dist 0.50"}},
             {"slide 0.8", {kOne, "vignette: val 0.80 dist 0.50"}},
             {"ok", {kOne, "vignette: val 0.80 dist 0.50"}},
         }},
        {"LooksSwitchWhileASliderIsOpen",
         {
             {"tap Looks", {kNone}},
             {"tap Cordoba", {kOne, "lut: id 103 val 1.00"}},
             {"slide 0.4", {kOne, "lut: id 103 val 0.40"}},
             {"tap Jakarta", {kOne, "lut: id 101 val 1.00"}},
             {"tap Jakarta", {kNone}},
             {"tap Full Moon", {kOne, "lut: id 303 val 1.00"}},
             {"ok", {kOne, "lut: id 303 val 1.00"}},
         }},
        {"Fisheye2ItemsAcceptAndCancelOnTheirOwnLevel",
         {
             {"tap Effects", {kNone}},
             {"tap Fisheye 2", {kOne, "fx: id 302 val 0.50 (0.17 0.50)"}},
             {"tap Zoom", {kOne, "fx: id 302 val 0.50 (0.17 0.50)"}},
             {"slide 0.4", {kOne, "fx: id 302 val 0.50 (0.40 0.50)"}},
             {"cancel", {kOne, "fx: id 302 val 0.50 (0.17 0.50)"}},
             {"tap Pan", {kOne, "fx: id 302 val 0.50 (0.17 0.50)"}},
             {"slide 0.9", {kOne, "fx: id 302 val 0.50 (0.17 0.90)"}},
             {"ok", {kOne, "fx: id 302 val 0.50 (0.17 0.90)"}},
             {"tap Strength", {kOne, "fx: id 302 val 0.50 (0.17 0.90)"}},
             {"slide 0.2", {kOne, "fx: id 302 val 0.20 (0.17 0.90)"}},
             {"ok", {kOne, "fx: id 302 val 0.20 (0.17 0.90)"}},
             {"ok", {kOne, "fx: id 302 val 0.20 (0.17 0.90)"}},
             {"tap Effects", {kOne, "fx: id 302 val 0.20 (0.17 0.90)"}},
             {"tap Glitch 2", {"2 filters", "fx: id 302 val 0.20 (0.17 0.90)", "fx: id 102 val 0.70 (0.50 0.50)"}},
             {"cancel", {kOne, "fx: id 302 val 0.20 (0.17 0.90)"}},
         }},
        {"QuickRotationCancelRestoresThenPops",
         {
             {"tap Rotate", {kNone}},
             {"tap 90° right", {kOne, "quickRot: rot 90"}},
             {"tap 180°", {kOne, "quickRot: rot 180"}},
             {"cancel", {kNone}},
             {"tap Rotate", {kNone}},
             {"tap 90° left", {kOne, "quickRot: rot 270"}},
             {"ok", {kOne, "quickRot: rot 270"}},
         }},
        {"FreeRotationPushesOnlyOnOk",
         {
             {"tap Straighten", {"view 2 rot 0.00", kNone}},
             {"slide 0.25", {"view 2 rot 10.00", kNone}},
             {"slide 0.9", {"view 2 rot -16.00", kNone}},
             {"ok", {kOne, "freeRot: -16.00"}},
             {"tap Straighten", {"view 2 rot 0.00", kOne, "freeRot: -16.00"}},
             {"slide 0.1", {"view 2 rot 16.00", kOne, "freeRot: -16.00"}},
             {"cancel", {kOne, "freeRot: -16.00"}},
         }},
        {"CropPushesOnlyOnOk",
         {
             {"tap Crop", {kNone}},
             {"tap 3:2", {kNone}},
             {"ok", {kOne, "crop: x 0.10 y 0.20 w 0.50 h 0.60"}},
             {"tap Crop", {kOne, "crop: x 0.10 y 0.20 w 0.50 h 0.60"}},
             {"tap 1:1", {kOne, "crop: x 0.10 y 0.20 w 0.50 h 0.60"}},
             {"cancel", {kOne, "crop: x 0.10 y 0.20 w 0.50 h 0.60"}},
         }},
        {"UndoWithAToolOpen",
         {
             {"tap Adjust", {kNone}},
             {"undo", {kNone}},
             {"tap Balance", {kNone}},
             {"tap Red", {kNone}},
             {"slide 0.7", {kOne, "balance: r 0.70 g 0.50 b 0.50 presLum 1.00 "}},
             {"ok", {kOne, "balance: r 0.70 g 0.50 b 0.50 presLum 1.00 "}},
             {"undo", {kOne, "balance: r 0.70 g 0.50 b 0.50 presLum 1.00 "}},
             {"tap Sharpen", {"2 filters", "balance: r 0.70 g 0.50 b 0.50 presLum 1.00 ", "usm: stdev 1.00 val 0.50 thres 0.00"}},
             {"undo", {kOne, "balance: r 0.70 g 0.50 b 0.50 presLum 1.00 "}},
         }},
    };
    return cases;
}

class FuiProtocol : public ::testing::TestWithParam<ProtocolCase> {};

// Runs once per table entry, each with a fresh window and engine, so no case sees another's
// filters.
TEST_P(FuiProtocol, StackAfterEachStep) {
    // Ends the test here, with the reason, when there is no render context; the harness below
    // loads and renders a photo.
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    // Wide enough that every effect's cell is on screen without scrolling.
    test::FuiHarness harness({1800, 400});
    const ProtocolCase& protocolCase = GetParam();
    for (size_t index = 0; index < protocolCase.steps.size(); ++index) {
        const Step& step = protocolCase.steps[index];
        perform(harness, step.action);
        // A mismatch doesn't stop the case, and later steps continue from the state really
        // reached, so read the first failure first. Steps count from 1: "after step 3: slide 0.25"
        // is index 2.
        EXPECT_EQ(harness.stack(), step.stack) << "after step " << index + 1 << ": " << step.action;
    }
}

// Names each test after its case, as in Steps/FuiProtocol.StackAfterEachStep/CropPushesOnlyOnOk,
// instead of a bare number.
INSTANTIATE_TEST_SUITE_P(Steps, FuiProtocol, ::testing::ValuesIn(protocolCases()),
                         [](const ::testing::TestParamInfo<ProtocolCase>& info) { return info.param.name; });

}  // namespace
