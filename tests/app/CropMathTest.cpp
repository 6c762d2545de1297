/*
 * Checks the geometry of the crop rectangle with plain numbers, without a window or a renderer. A
 * view size and a photo aspect give the limits, the limits give the preset rectangles, and drags
 * or nudges then change a rectangle inside them. Fractions of the limits are the form that
 * survives a change of view. The tests share nothing but constants, so they can run in any order.
 */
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

TEST(CropMath, FixedEdgeOvershootShrinksBackKeepingTheAspect) {
    // A 1:1 rectangle 10 points from the left limit: dragging its bottom edge down by 40 widens
    // it to 140 about its centre line, 10 past the left limit, so both sides shrink by 20 and it
    // moves 10 to the right, onto the limit.
    const ViewRect limits{0, 0, 400, 400};
    const ViewRect r{10, 100, 100, 100};
    ViewRect moved = Crop::moveCropTouch(grab(Anchor::bottom, r), r, true, {60, 240}, limits);
    expectRect(moved, {0, 100, 120, 120}, "bottom edge overshoot");
    // Checked apart from expectRect, whose tolerance of 0.01 would let a slightly distorted square
    // pass.
    EXPECT_NEAR(moved.width / moved.height, 1.0, 1e-9);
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
