/*
 * Checks the arithmetic that places a zoomed image in a view, mainly with tables of cases walked
 * by a loop. Image points run from 0 to 1 across the fitted image, and pans are fractions of the
 * view's size, so a pan of 0.5 in a 400-point view moves the image by 200 points. The later tests
 * chain the functions: a view point becomes an image point, the zoom changes, and the image point
 * is placed again to see whether it moved.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "app/edit/ZoomMath.h"

namespace {

using edit::ViewSize;
using edit::Zoom;

// The aspect of this view is 0.6667: an image with a larger aspect is limited by the width, one
// with a smaller aspect by the height.
constexpr ViewSize kPortraitView{400, 600};

TEST(ZoomMath, FitsTheImageIntoTheView) {
    struct Case {
        ViewSize view;
        double aspect;
        ViewSize fitted;
    } cases[] = {
        {kPortraitView, 1.5, {400, 266.6667}},
        {kPortraitView, 0.5, {300, 600}},
        {kPortraitView, 400.0 / 600.0, {400, 600}},
        {{1280, 800}, 4032.0 / 3024.0, {1066.6667, 800}},
    };
    for (const Case& c : cases) {
        // For aspect 1.5 the width limits, so the height is 400 / 1.5 = 266.67; for 0.5 the height
        // limits, so the width is 600 * 0.5 = 300.
        ViewSize fitted = edit::fittedImageSize(c.view, c.aspect);
        EXPECT_NEAR(fitted.width, c.fitted.width, 1e-3) << c.aspect;
        EXPECT_NEAR(fitted.height, c.fitted.height, 1e-3) << c.aspect;
    }
}

TEST(ZoomMath, ClampsScaleAndPans) {
    struct Case {
        const char* what;
        Zoom in;
        Zoom out;
    } cases[] = {
        {"below the minimum, pans dropped", {0.5, 0.3, 0.2}, {0.9, 0, 0}},
        {"at most 1 drops the pans", {1, 0.3, -0.2}, {1, 0, 0}},
        {"beyond 4 stays 4", {7, 0, 0}, {4, 0, 0}},
        // limitX = (800 - 400) / 800 = 0.5; the zoomed height 533.3 does not fill 600: pany 0.
        {"pan x limited to the zoomed edge", {2, 0.8, 0.3}, {2, 0.5, 0}},
        {"pan x inside the limit kept", {2, -0.25, 0}, {2, -0.25, 0}},
        {"negative pan x limited", {2, -0.9, 0}, {2, -0.5, 0}},
        // At 4: limitX = (1600 - 400) / 800 = 1.5, limitY = (1066.7 - 600) / 1200 = 0.3889.
        {"both pans at 4", {4, 2, -1}, {4, 1.5, -0.388889}},
    };
    for (const Case& c : cases) {
        // No limits are passed, so the default scale range of 0.9 to 4 applies. A pan limit is
        // half of what sticks out of the view, measured in view sizes: at scale 2 the image is 800
        // wide, 400 more than the view, and 200 / 400 = 0.5.
        Zoom clamped = edit::clampZoom(c.in, kPortraitView, 1.5);
        EXPECT_DOUBLE_EQ(clamped.scale, c.out.scale) << c.what;
        EXPECT_NEAR(clamped.panx, c.out.panx, 1e-6) << c.what;
        EXPECT_NEAR(clamped.pany, c.out.pany, 1e-6) << c.what;
    }
}

TEST(ZoomMath, SplitDividerKeepsItsMargins) {
    struct Case {
        ZrViewMode mode;
        edit::ViewPoint touch;
        ViewSize view;
        double aspect;
        double split;
    } cases[] = {
        // A fitted width of 400 in a 400-point view: margins 40.
        {ZrViewMode::splitLeftRight, {10, 300}, kPortraitView, 400.0 / 600.0, 0.1},
        {ZrViewMode::splitLeftRight, {395, 300}, kPortraitView, 400.0 / 600.0, 0.9},
        {ZrViewMode::splitLeftRight, {250, 300}, kPortraitView, 400.0 / 600.0, 0.625},
        // A fitted height of 200 in a 600-point view: the divider stays within 220..380.
        {ZrViewMode::splitTopBottom, {200, 0}, kPortraitView, 2.0, 220.0 / 600.0},
        {ZrViewMode::splitTopBottom, {200, 599}, kPortraitView, 2.0, 380.0 / 600.0},
        {ZrViewMode::splitTopBottom, {200, 300}, kPortraitView, 2.0, 0.5},
        // A pillarboxed image: the margin adds half the empty width (300 wide in 400: 50 + 30).
        {ZrViewMode::splitLeftRight, {0, 0}, kPortraitView, 0.5, 80.0 / 400.0},
        {ZrViewMode::plain, {100, 100}, kPortraitView, 1.5, 0},
    };
    // The margin is a tenth of the fitted size, but the result is a fraction of the view. With
    // aspect 2 the image spans 200 to 400 vertically, so a touch at 599 is held at 400 - 20 = 380,
    // which gives 380 / 600. The plain mode has no divider and gives 0.
    for (const Case& c : cases) {
        EXPECT_NEAR(edit::splitValueFromTouch(c.mode, c.touch, c.view, c.aspect), c.split, 1e-9)
            << static_cast<int>(c.mode) << " at " << c.touch.x << "," << c.touch.y;
    }
}

TEST(ZoomMath, PlacesImagePointsUnderAZoom) {
    // 400 x 600 view, aspect 1.5: the fitted image is 400 x 266.67, centred at (200, 300).
    struct Case {
        Zoom zoom;
        edit::ImagePoint image;
        edit::ViewPoint view;
    } cases[] = {
        {{1, 0, 0}, {0, 0}, {0, 300 - 133.3333}},
        {{1, 0, 0}, {1, 1}, {400, 300 + 133.3333}},
        {{2, 0, 0}, {0.25, 0.5}, {0, 300}},
        {{2, 0.5, 0}, {0, 0.5}, {0, 300}},
        {{2, -0.25, 0.1}, {0.75, 0.25}, {200 + 200 - 100, 300 - 133.3333 + 60}},
    };
    for (const Case& c : cases) {
        // A point is the view's centre plus its scaled offset from the image centre plus the pan.
        // In the last row x is 200 + (0.75 - 0.5) * 400 * 2 - 0.25 * 400 = 300, and y is 300 -
        // 0.25 * 266.67 * 2 + 0.1 * 600 = 226.67.
        edit::ViewPoint placed = edit::viewPointOf(c.image, c.zoom, kPortraitView, 1.5);
        EXPECT_NEAR(placed.x, c.view.x, 1e-3);
        EXPECT_NEAR(placed.y, c.view.y, 1e-3);
        // The way back must be the exact inverse, because zooming about a point relies on both
        // directions agreeing.
        edit::ImagePoint back = edit::imagePointAt(placed, c.zoom, kPortraitView, 1.5);
        EXPECT_NEAR(back.u, c.image.u, 1e-9);
        EXPECT_NEAR(back.v, c.image.v, 1e-9);
    }
}

TEST(ZoomMath, ZoomAboutAPointKeepsItFixed) {
    struct Case {
        Zoom from;
        double factor;
        edit::ViewPoint anchor;
    } cases[] = {
        {{1, 0, 0}, 2, {100, 250}},
        {{2, 0.3, 0}, 1.5, {350, 400}},
        {{3, -0.5, 0.2}, 0.5, {10, 590}},
    };
    for (const Case& c : cases) {
        edit::ImagePoint held = edit::imagePointAt(c.anchor, c.from, kPortraitView, 1.5);
        Zoom zoomed = edit::zoomAbout(c.from, c.factor, c.anchor, kPortraitView, 1.5);
        // The products 2, 3 and 1.5 all lie inside the default limits, so the scale is not clamped
        // here.
        EXPECT_DOUBLE_EQ(zoomed.scale, c.from.scale * c.factor);
        edit::ViewPoint after = edit::viewPointOf(held, zoomed, kPortraitView, 1.5);
        // The pans must come back unclamped for this to hold. In the first row y needs a pan of 50
        // / 600 = 0.0833, yet the zoomed height of 533.3 does not fill the view and clampZoom
        // would drop that pan to 0.
        EXPECT_NEAR(after.x, c.anchor.x, 1e-9);
        EXPECT_NEAR(after.y, c.anchor.y, 1e-9);
    }
    // About the centre the pans stay 0.
    Zoom centred = edit::zoomAbout({}, 2, {200, 300}, kPortraitView, 1.5);
    EXPECT_NEAR(centred.panx, 0, 1e-12);
    EXPECT_NEAR(centred.pany, 0, 1e-12);
}

TEST(ZoomMath, ActualPixelsGiveTheLimits) {
    struct Case {
        const char* what;
        double imageWidth;
        ViewSize view;
        double aspect;
        double ratio;
        double actual;
        edit::ZoomLimits limits;
    } cases[] = {
        // 4032 pixels on a fitted width of 1066.67 points: 3.78, up to 200 % of it.
        {"camera photo", 4032, {1280, 800}, 4032.0 / 3024.0, 1, 3.78, {0.9, 7.56}},
        // Twice the device pixels: 100 % at 1.89, and 4 is more than 200 %.
        {"twice the device pixels", 4032, {1280, 800}, 4032.0 / 3024.0, 2, 1.89, {0.9, 4}},
        // 12000 pixels on 1280 points: 100 % is 9.375, the limit twice that.
        {"wide panorama", 12000, {1280, 800}, 3, 1, 9.375, {0.9, 18.75}},
        {"8192 pixels in a small view", 8192, {400, 600}, 1.5, 1, 20.48, {0.9, 40.96}},
        // Smaller than the view: 100 % lies below the fitted size and stays reachable.
        {"small photo", 600, {1280, 800}, 1.5, 1, 0.5, {0.5, 4}},
        {"width unknown", 0, {1280, 800}, 1.5, 1, 0, {0.9, 4}},
    };
    for (const Case& c : cases) {
        // The scale at which one image pixel covers one device pixel: image width / (fitted width
        // * device ratio). For the small photo the fitted width is 800 * 1.5 = 1200, so 600 / 1200
        // = 0.5.
        double actual = edit::actualPixelsScale(c.imageWidth, c.view, c.aspect, c.ratio);
        EXPECT_NEAR(actual, c.actual, 1e-9) << c.what;
        // The minimum is the smaller of 0.9 and the actual scale, and the maximum the larger of 4
        // and twice that scale. An unknown scale of 0 must leave the plain 0.9 to 4.
        edit::ZoomLimits limits = edit::zoomLimits(actual);
        EXPECT_NEAR(limits.minimum, c.limits.minimum, 1e-9) << c.what;
        EXPECT_NEAR(limits.maximum, c.limits.maximum, 1e-9) << c.what;
        if (actual > 0) {
            EXPECT_DOUBLE_EQ(edit::clampZoom({actual, 0, 0}, c.view, c.aspect, limits).scale, actual)
                << c.what << ": 100 % is inside the limits";
        }
    }
    // The second argument runs from 0 to 1 and moves the scale linearly from where it was back to
    // 1: halfway from 0.9 is 0.95.
    EXPECT_DOUBLE_EQ(edit::zoomBackScale(0.9, 0), 0.9);
    EXPECT_DOUBLE_EQ(edit::zoomBackScale(0.9, 1), 1);
    EXPECT_NEAR(edit::zoomBackScale(0.9, 0.5), 0.95, 1e-12);
}

TEST(ZoomMath, ZoomAboutAPointStaysFixedAtTheLimits) {
    // Each notch multiplies by 1.25; from the maximum on, the anchor's image point stays put
    // and the pans do not drift.
    const edit::ZoomLimits limits{0.9, 6};
    const edit::ViewPoint anchor{320, 150};
    Zoom zoom{5, 0.4, 0.2};
    edit::ImagePoint held = edit::imagePointAt(anchor, zoom, kPortraitView, 1.5);
    // 5 * 1.25 = 6.25 is cut to 6, so the pans have to follow the factor that was really applied,
    // 1.2. The held point lies 40 points left of the image centre at scale 5 and 48 at 6, which
    // makes panx (120 + 48) / 400 = 0.42; using 1.25 would shift the anchor by 2 points.
    Zoom atMaximum = edit::zoomAbout(zoom, 1.25, anchor, kPortraitView, 1.5, limits);
    EXPECT_DOUBLE_EQ(atMaximum.scale, 6);
    Zoom further = atMaximum;
    for (int notch = 0; notch < 3; ++notch) further = edit::zoomAbout(further, 1.25, anchor, kPortraitView, 1.5, limits);
    // Checking both shows that notches past the maximum neither move the held point nor add up
    // small errors.
    for (const Zoom& z : {atMaximum, further}) {
        edit::ViewPoint at = edit::viewPointOf(held, z, kPortraitView, 1.5);
        EXPECT_NEAR(at.x, anchor.x, 1e-9);
        EXPECT_NEAR(at.y, anchor.y, 1e-9);
    }
    EXPECT_NEAR(further.panx, atMaximum.panx, 1e-12);
    EXPECT_NEAR(further.pany, atMaximum.pany, 1e-12);
    // The same at the minimum.
    Zoom small = edit::zoomAbout({1, 0, 0}, 0.5, {100, 200}, kPortraitView, 1.5, limits);
    EXPECT_DOUBLE_EQ(small.scale, 0.9);
    edit::ImagePoint under = edit::imagePointAt({100, 200}, {1, 0, 0}, kPortraitView, 1.5);
    edit::ViewPoint at = edit::viewPointOf(under, small, kPortraitView, 1.5);
    EXPECT_NEAR(at.x, 100, 1e-9);
    EXPECT_NEAR(at.y, 200, 1e-9);
}

TEST(ZoomMath, PercentAndPixelAlignment) {
    struct Percent {
        double scale;
        double actual;
        int percent;
    } percents[] = {
        {1, 4, 25}, {3.78, 3.78, 100}, {7.56, 3.78, 200}, {1, 0.5, 200}, {0.5, 0.5, 100}, {2, 0, 200},
    };
    // The percentage is scale / actual, so 1 of 4 is 25. With an unknown actual scale of 0 the
    // percentage refers to the fitted size instead, and 2 reads as 200.
    for (const Percent& p : percents)
        EXPECT_EQ(edit::zoomPercent(p.scale, p.actual), p.percent) << p.scale << " of " << p.actual;

    // The image's top-left corner lands on a device pixel corner; the move is below a pixel.
    struct Align {
        Zoom zoom;
        double ratio;
    } aligns[] = {{{3.3, 0.1234, -0.0567}, 1}, {{2.5, -0.3333, 0.0101}, 2}, {{1, 0, 0}, 1.5}};
    for (const Align& a : aligns) {
        Zoom aligned = edit::alignedToDevicePixels(a.zoom, kPortraitView, 1.5, a.ratio);
        // Alignment moves the pans alone; a changed scale would resize the image.
        EXPECT_EQ(aligned.scale, a.zoom.scale);
        edit::ViewPoint corner = edit::viewPointOf({0, 0}, aligned, kPortraitView, 1.5);
        EXPECT_NEAR(corner.x * a.ratio, std::round(corner.x * a.ratio), 1e-6);
        EXPECT_NEAR(corner.y * a.ratio, std::round(corner.y * a.ratio), 1e-6);
        // A pan difference times the view size and the ratio is a distance in device pixels, and
        // rounding to the nearest pixel moves by half a pixel at most. In the first row the
        // corner's x is 200 - 660 + 49.36 = -410.64, which goes to -411.
        EXPECT_LE(std::abs(aligned.panx - a.zoom.panx) * kPortraitView.width * a.ratio, 0.5 + 1e-9);
        EXPECT_LE(std::abs(aligned.pany - a.zoom.pany) * kPortraitView.height * a.ratio, 0.5 + 1e-9);
    }
}

}  // namespace
