#include <gtest/gtest.h>

#include <string>

#include "app/edit/CropMath.h"

namespace {

using Crop::Anchor;
using Crop::Mode;
using edit::ViewPoint;
using edit::ViewRect;

constexpr double kTolerance = 0.01;

void expectRect(const ViewRect& actual, const ViewRect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.width, expected.width, kTolerance) << what;
    EXPECT_NEAR(actual.height, expected.height, kTolerance) << what;
}

// A 400 x 600 portrait view showing a 3:2 photo.
constexpr edit::ViewSize kView{400, 600};
constexpr double kAspect = 1.5;
const ViewRect kLimits{48, 198.6667, 304, 202.6667};

TEST(CropMath, ZoomAndLimitsLeaveRoomForTheHandles) {
    EXPECT_NEAR(Crop::zoomScale(kView.height), 0.76, 1e-12);
    expectRect(Crop::limitsRect(kView, kAspect), kLimits, "limits");
}

TEST(CropMath, PresetsStartFromTheLargestCentredRectangle) {
    // The limits' shorter fit decides. 16:9 keeps the width 304 and gets the height 304 * 9 / 16 =
    // 171; 9:16 keeps the height 202.6667 and gets the width 114, so x = 48 + (304 - 114) / 2 =
    // 143.
    struct Case {
        Mode mode;
        ViewRect rect;
    } const cases[] = {
        {Mode::free, kLimits},
        {Mode::orig, kLimits},
        {Mode::r1_1, {98.6667, 198.6667, 202.6667, 202.6667}},
        {Mode::r16_9, {48, 214.5, 304, 171}},
        {Mode::r9_16, {143, 198.6667, 114, 202.6667}},
    };
    for (const Case& c : cases)
        expectRect(Crop::presetRect(c.mode, kLimits, kAspect), c.rect, "mode " + std::to_string(static_cast<int>(c.mode)));

    // Fractions are relative to the limits, not to the view: x = (98.6667 - 48) / 304 = 0.1667 and
    // w = 202.6667 / 304 = 0.6667.
    edit::CropFractions square = Crop::cropArgs(Crop::presetRect(Mode::r1_1, kLimits, kAspect), kLimits);
    EXPECT_NEAR(square.x, 0.1667, 1e-4);
    EXPECT_NEAR(square.y, 0, 1e-9);
    EXPECT_NEAR(square.w, 0.6667, 1e-4);
    EXPECT_NEAR(square.h, 1, 1e-9);
    EXPECT_EQ(Crop::modeOf(12), Mode::free);
    EXPECT_FALSE(Crop::aspectOf(Mode::free, kAspect));
    EXPECT_EQ(*Crop::aspectOf(Mode::orig, kAspect), kAspect);
}

TEST(CropMath, CornersGrabWithinTheToleranceEdgesCloserThanIt) {
    // The sides lie at x 100 and 300, y 200 and 300. A corner grabs up to and including 24 points
    // on both axes, an edge only below 24, and edges win over the centre even from inside, as at
    // (110, 250).
    const ViewRect r{100, 200, 200, 100};
    struct Case {
        ViewPoint p;
        Anchor anchor;
    } const cases[] = {
        {{80, 180}, Anchor::topLeft},      // 20 from both coordinates
        {{76, 176}, Anchor::topLeft},      // 24 still grabs
        {{75, 200}, Anchor::none},         // 25 beside the corner
        {{200, 176}, Anchor::none},        // 24 above the top edge, between the sides
        {{200, 177}, Anchor::top},
        {{200, 320}, Anchor::bottom},
        {{110, 250}, Anchor::left},
        {{310, 250}, Anchor::right},
        {{318, 318}, Anchor::bottomRight},
        {{100, 300}, Anchor::bottomLeft},
        {{300, 200}, Anchor::topRight},
        {{200, 250}, Anchor::center},
        {{400, 400}, Anchor::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crop::anchorAt(c.p, r), c.anchor) << c.p.x << "," << c.p.y;
}

// The start point matters to the centre drag, which moves by the distance from it. Resizing cases
// leave it at (0, 0), because the dragged side goes to the pointer's position itself.
Crop::Touch grab(Anchor anchor, ViewRect rect, ViewPoint start = {}) { return {1, start, rect, anchor}; }

TEST(CropMath, DragsMoveAndResizeWithinTheLimits) {
    const ViewRect limits{0, 0, 400, 300};
    const ViewRect start{100, 100, 200, 100};
    const ViewRect square{100, 0, 150, 150};
    // The side opposite the dragged one stays put: top-left to (50, 60) keeps the right side at
    // 300 and the bottom at 200, giving 250 x 140. With a fixed 2:1 aspect the width leads:
    // bottom-right to x 340 gives 240 x 120 although y is 0. No side gets shorter than 72.
    struct Case {
        const char* what;
        Crop::Touch touch;
        ViewRect rect;
        bool fixed;
        ViewPoint to;
        ViewRect expected;
    } const cases[] = {
        {"free right edge far left keeps the minimum", grab(Anchor::right, start), start, false, {0, 150}, {100, 100, 72, 100}},
        {"free right edge past the limits stops at them", grab(Anchor::right, start), start, false, {900, 150}, {100, 100, 300, 100}},
        {"free top-left corner moves both sides", grab(Anchor::topLeft, start), start, false, {50, 60}, {50, 60, 250, 140}},
        {"free bottom edge keeps the minimum", grab(Anchor::bottom, start), start, false, {0, 0}, {100, 100, 200, 72}},
        {"fixed 1:1 top-left at the top limit does not grow", grab(Anchor::topLeft, square), square, true, {40, -30}, square},
        {"fixed 2:1 bottom-right follows the width", grab(Anchor::bottomRight, start), start, true, {340, 0}, {100, 100, 240, 120}},
        {"fixed 2:1 left edge grows about the centre line", grab(Anchor::left, start), start, true, {60, 0}, {60, 90, 240, 120}},
        {"centre moves the rectangle, clamped", grab(Anchor::center, start, {200, 150}), start, false, {600, 400}, {200, 200, 200, 100}},
        {"no anchor changes nothing", grab(Anchor::none, start), start, false, {0, 0}, start},
    };
    for (const Case& c : cases) expectRect(Crop::moveCropTouch(c.touch, c.rect, c.fixed, c.to, limits), c.expected, c.what);
}

TEST(CropMath, FixedEdgesGrowAwayFromTheLimitsTheyMeet) {
    const ViewRect limits{0, 0, 400, 300};
    struct Case {
        const char* what;
        Anchor anchor;
        ViewRect rect;
        ViewPoint to;
        ViewRect expected;
    } const cases[] = {
        // Widened to 140 about its centre line it would reach 10 past the left limit: it grows
        // to the right instead, at its full size.
        {"1:1 bottom edge near the left limit", Anchor::bottom, {10, 100, 100, 100}, {60, 240}, {0, 100, 140, 140}},
        // Along the top of the photo the height can only grow downwards.
        {"2:1 right edge along the top", Anchor::right, {100, 0, 200, 100}, {340, 50}, {100, 0, 240, 120}},
        {"2:1 left edge along the bottom", Anchor::left, {100, 200, 200, 100}, {60, 250}, {60, 180, 240, 120}},
        {"3:2 top edge along the right", Anchor::top, {250, 100, 150, 100}, {300, 60}, {190, 60, 210, 140}},
        // As tall as the photo already: it cannot grow.
        {"1:2 right edge at full height", Anchor::right, {100, 0, 150, 300}, {300, 150}, {100, 0, 150, 300}},
        {"1:2 left edge at full height", Anchor::left, {100, 0, 150, 300}, {20, 150}, {100, 0, 150, 300}},
        // Shrinking still narrows it about its centre line.
        {"2:1 right edge inwards", Anchor::right, {100, 0, 200, 100}, {260, 50}, {100, 10, 160, 80}},
    };
    for (const Case& c : cases) {
        ViewRect moved = Crop::moveCropTouch(grab(c.anchor, c.rect), c.rect, true, c.to, limits);
        expectRect(moved, c.expected, c.what);
        EXPECT_NEAR(moved.width / moved.height, c.rect.width / c.rect.height, 1e-9) << c.what;
    }
}

TEST(CropMath, PresetsKeepTheRectanglesCentreAndArea) {
    const ViewRect limits{0, 0, 400, 300};
    struct Case {
        const char* what;
        Mode mode;
        ViewRect current;
        ViewRect limits;
        ViewRect expected;
    } const cases[] = {
        {"from the whole image, as large as fits", Mode::r1_1, kLimits, kLimits, {98.6667, 198.6667, 202.6667, 202.6667}},
        {"3:2 off centre to 2:3", Mode::r2_3, {200, 50, 150, 100}, limits, {225, 25, 100, 150}},
        {"at the border, moved inside", Mode::r16_9, {300, 0, 100, 100}, limits, {266.6667, 12.5, 133.3333, 75}},
        {"4:5", Mode::r4_5, {100, 50, 200, 200}, limits, {110.5573, 38.1966, 178.8854, 223.6068}},
        {"5:4", Mode::r5_4, {100, 50, 200, 200}, limits, {88.1966, 60.5573, 223.6068, 178.8854}},
        {"orig is the image's aspect", Mode::orig, {0, 0, 300, 300}, limits, {0, 20.0962, 346.4102, 259.8076}},
        {"free keeps the rectangle", Mode::free, {200, 50, 150, 100}, limits, {200, 50, 150, 100}},
    };
    for (const Case& c : cases)
        expectRect(Crop::presetRectAround(c.mode, c.current, c.limits, c.limits.width / c.limits.height), c.expected, c.what);

    EXPECT_EQ(Crop::modeOf(9), Mode::r4_5);
    EXPECT_EQ(Crop::modeOf(10), Mode::r5_4);
    EXPECT_EQ(Crop::modeOf(11), Mode::free);
    EXPECT_EQ(*Crop::aspectOf(Mode::r4_5, kAspect), 0.8);
    EXPECT_EQ(*Crop::aspectOf(Mode::r5_4, kAspect), 1.25);
}

TEST(CropMath, OutputPixelsAreTheFiltersTruncatedSides) {
    struct Case {
        edit::CropFractions fractions;
        int width, height;
        int expectedWidth, expectedHeight;
    } const cases[] = {
        {{0, 0, 1, 1}, 3024, 2016, 3024, 2016},
        {{0.25, 0.25, 0.5, 0.5}, 4000, 3000, 2000, 1500},
        {{0, 0, 0.3333, 0.75}, 3024, 2016, 1007, 1512},
        {{0.5, 0.5, 0.0001, 0.0001}, 100, 100, 1, 1},
    };
    for (const Case& c : cases) {
        Crop::PixelSize pixels = Crop::outputPixels(c.fractions, c.width, c.height);
        EXPECT_EQ(pixels.width, c.expectedWidth) << c.fractions.w << " of " << c.width;
        EXPECT_EQ(pixels.height, c.expectedHeight) << c.fractions.h << " of " << c.height;
    }
}

TEST(CropMath, KeyboardNudgeMovesTheAnchorByPoints) {
    const ViewRect limits{0, 0, 400, 300};
    const ViewRect r{100, 100, 200, 100};
    expectRect(Crop::nudge(Anchor::right, r, false, 1, 0, limits), {100, 100, 201, 100}, "right + 1");
    // The left side moves from 100 to 90 while the right side stays at 300, so the width grows to
    // 210.
    expectRect(Crop::nudge(Anchor::left, r, false, -10, 0, limits), {90, 100, 210, 100}, "left - 10");
    expectRect(Crop::nudge(Anchor::center, r, false, 0, 10, limits), {100, 110, 200, 100}, "centre down 10");
}

TEST(CropMath, SavedFractionsFollowTheImageToNewLimits) {
    const ViewRect r{98.6667, 198.6667, 202.6667, 202.6667};
    edit::CropFractions saved = Crop::cropArgs(r, kLimits);
    // The same photo in a landscape view: the crop keeps its place on the image.
    ViewRect landscape = Crop::limitsRect({600, 400}, kAspect);
    ViewRect restored = Crop::restoredRect(saved, landscape);
    // Dividing by the new limits turns the restored rectangle back into fractions, so the check
    // holds whatever size the landscape limits have.
    EXPECT_NEAR((restored.x - landscape.x) / landscape.width, saved.x, 1e-9);
    EXPECT_NEAR(restored.width / landscape.width, saved.w, 1e-9);
    EXPECT_NEAR(restored.height / landscape.height, saved.h, 1e-9);
}

}  // namespace
