#pragma once

// The crop view's geometry without any toolkit: where the reduced image lies while the crop view
// is open, the nine presets, which part of the crop rectangle a touch grabs, how a drag moves or
// resizes it (freely or keeping its aspect), and the rectangle as the fractions the "crop" filter
// takes. Everything is in view points, origin top-left, y downwards.

#include <optional>

#include "app/edit/ZoomMath.h"

namespace edit {

struct ViewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool contains(ViewPoint p) const { return p.x >= x && p.x <= right() && p.y >= y && p.y <= bottom(); }
    friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

// The crop rectangle as fractions of the limits: what the crop tool pushes as "x", "y", "w", "h".
struct CropFractions {
    double x = 0;
    double y = 0;
    double w = 1;
    double h = 1;
};

}  // namespace edit

namespace Crop {

// The aspect preset; the number is the option's position in the crop tool.
// 4:5 and 5:4 came later and follow the first nine, whose numbers stay.
enum class Mode {
    free = 0, orig = 1, r1_1 = 2, r3_4 = 3, r4_3 = 4, r2_3 = 5, r3_2 = 6, r9_16 = 7, r16_9 = 8, r4_5 = 9, r5_4 = 10,
};
inline constexpr int kModeCount = 11;

// What a touch grabbed.
enum class Anchor {
    none = 0,
    topLeft = 1,
    bottomLeft = 2,
    bottomRight = 3,
    topRight = 4,
    left = 5,
    bottom = 6,
    right = 7,
    top = 8,
    center = 9,
};

// A grab in progress: which touch (or key) holds it, where it began, the rectangle then, and the
// anchor it took.
struct Touch {
    std::optional<int> touch;
    std::optional<edit::ViewPoint> startPoint;
    std::optional<edit::ViewRect> startRect;
    Anchor anchor = Anchor::none;
};

inline constexpr double inset = 48;
inline constexpr double lineWidth = 2;
inline constexpr double handleRadius = 12;
// The dots on the edges' middles mark the edge grabs; smaller than the corners' handles.
inline constexpr double edgeMarkRadius = handleRadius / 2;
// Opacity of the black laid over the image outside the crop rectangle.
inline constexpr double maskAlpha = 0.5;
// Corners grab within this distance on both axes (inclusive), edges closer than it.
inline constexpr double grabTolerance = inset / 2;
inline constexpr double minimumSide = 1.5 * inset;
// The top and bottom bars the crop view leaves room for.
inline constexpr double barHeight = 48;

// The fixed aspect (width / height) of a preset; none for free. orig is the image's own.
std::optional<double> aspectOf(Mode mode, double imageAspect);
// The preset of an option number; free for a number outside the table.
Mode modeOf(int number);

// The engine's zoom scale while the crop view is open in a view of that height (pans 0).
double zoomScale(double viewHeight);

// Where the image, fitted and reduced by the crop zoom, lies in the view.
edit::ViewRect limitsRect(edit::ViewSize view, double imageAspect);

// The largest centred rectangle of the aspect inside the limits (which have the image's aspect).
edit::ViewRect rectByAspect(edit::ViewRect limits, double aspect, double imageAspect);

// The rectangle a preset starts from: the whole limits for free and orig, else rectByAspect.
edit::ViewRect presetRect(Mode mode, edit::ViewRect limits, double imageAspect);

// The rectangle after switching to a preset while current is chosen: free keeps current; a fixed
// aspect gets a rectangle of current's area (smaller where the limits are too narrow for it) about
// current's centre, moved as little as needed to lie inside the limits.
edit::ViewRect presetRectAround(Mode mode, edit::ViewRect current, edit::ViewRect limits, double imageAspect);

// The crop's size in the image's pixels, as the crop filter truncates it (at least 1 by 1).
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize outputPixels(const edit::CropFractions& fractions, int imageWidth, int imageHeight);

// What a touch at p grabs of the rectangle: corners first, then edges, then the inside.
Anchor anchorAt(edit::ViewPoint p, edit::ViewRect rect);

// The rectangle after the grab's point moved to point. fixed keeps the rectangle's current
// aspect (every preset but free); the result never leaves the limits. A fixed-aspect edge drag
// grows the other side about its centre line, and where that side meets the limits it grows
// away from them instead; only a rectangle taller (or wider) than the limits is shrunk back.
edit::ViewRect moveCropTouch(const Touch& grab, edit::ViewRect rect, bool fixed, edit::ViewPoint point,
                             edit::ViewRect limits);

// The point of the rectangle an anchor names (its corner, the middle of its edge, its centre).
edit::ViewPoint anchorPoint(Anchor anchor, edit::ViewRect rect);

// The rectangle after the keyboard moved the anchor by (dx, dy) points: the same as a drag of
// that anchor's point by that much.
edit::ViewRect nudge(Anchor anchor, edit::ViewRect rect, bool fixed, double dx, double dy, edit::ViewRect limits);

// The rectangle as fractions of the limits, each clamped to 0..1.
edit::CropFractions cropArgs(edit::ViewRect rect, edit::ViewRect limits);

// Saved fractions laid out again on new limits (after a size change).
edit::ViewRect restoredRect(const edit::CropFractions& saved, edit::ViewRect limits);

}  // namespace Crop
