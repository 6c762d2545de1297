#include "app/edit/CropMath.h"

#include <algorithm>
#include <cmath>

namespace Crop {

using edit::CropFractions;
using edit::ViewPoint;
using edit::ViewRect;
using edit::ViewSize;

namespace {

// low when v is below it, otherwise v limited to high: the lower bound wins when the two cross.
double clampUp(double v, double low, double high) { return v < low ? low : std::min(v, high); }

// The smallest size a fixed-aspect resize may reach, worked out from the rectangle's aspect at
// each move.
struct Minimum {
    double width;
    double height;
};

// Free resizing holds both sides at the minimum side; a fixed aspect scales the minimum with it
// so that the shorter side is the one held there.
Minimum fixedMinimum(double aspect) {
    // With minimumSide 72, aspect 1.5 gives 108 x 72 and aspect 0.75 gives 72 x 96.
    if (aspect >= 1) return {minimumSide * aspect, minimumSide};
    return {minimumSide, minimumSide / aspect};
}

// Each moved side is set to the point itself while the opposite side stays put. The limits are not
// needed here because moveCropTouch has already clamped px and py to them.
ViewRect moveFree(Anchor anchor, ViewRect r, double px, double py) {
    // Taken before any change: moveLeft and moveTop alter x and y, and right() and bottom() would
    // then shift with them.
    const double right = r.right();
    const double bottom = r.bottom();
    auto moveLeft = [&] {
        // With right at 300 and the point at 280, x stops at 228 and the width at 72, so the side
        // cannot cross over.
        r.x = std::min(px, right - minimumSide);
        r.width = right - r.x;
    };
    auto moveTop = [&] {
        r.y = std::min(py, bottom - minimumSide);
        r.height = bottom - r.y;
    };
    auto moveRight = [&] { r.width = std::max(px, r.x + minimumSide) - r.x; };
    auto moveBottom = [&] { r.height = std::max(py, r.y + minimumSide) - r.y; };
    switch (anchor) {
    case Anchor::topLeft: moveLeft(); moveTop(); break;
    case Anchor::bottomLeft: moveLeft(); moveBottom(); break;
    case Anchor::bottomRight: moveRight(); moveBottom(); break;
    case Anchor::topRight: moveRight(); moveTop(); break;
    case Anchor::left: moveLeft(); break;
    case Anchor::right: moveRight(); break;
    case Anchor::top: moveTop(); break;
    case Anchor::bottom: moveBottom(); break;
    default: break;
    }
    return r;
}

// A corner of a fixed-aspect rectangle: the longer side's displacement drives, the other side
// follows by the aspect; each side is then clamped on its own, so the aspect may drift at the
// limits.
ViewRect moveFixedCorner(Anchor anchor, ViewRect r, double px, double py, const ViewRect& l, Minimum min) {
    // The aspect is that of the rectangle as it stands, not of the preset, so a drift at the
    // limits carries into the next move.
    const double a = r.width / r.height;
    const bool wide = a >= 1;
    const double right = r.right();
    const double bottom = r.bottom();
    double dx = 0;
    double dy = 0;
    switch (anchor) {
    case Anchor::topLeft:
        dx = px - r.x;
        // The top already touches its limit. Growing to the left would leave the height held by
        // the clamp while the width went on, and a wide rectangle would lose its aspect.
        if (dx < 0 && r.y <= l.y) dx = 0;
        dy = py - r.y;
        // At 300 x 200 the aspect is 1.5, so dx = -30 moves x by -30 and y by -20, giving 330 x
        // 220.
        if (wide) {
            r.x += dx;
            r.y += dx / a;
        } else {
            r.x += a * dy;
            r.y += dy;
        }
        r.x = clampUp(r.x, l.x, right - min.width);
        r.y = clampUp(r.y, l.y, bottom - min.height);
        // Sizes come from the clamped corner and the saved right and bottom, which keeps the
        // opposite corner fixed.
        r.width = right - r.x;
        r.height = bottom - r.y;
        break;
    case Anchor::bottomLeft:
        dx = px - r.x;
        if (dx < 0 && bottom >= l.bottom()) dx = 0;
        dy = py - bottom;
        if (wide) {
            r.x += dx;
            // Moving the left side right (dx > 0) shrinks the width, so the height must shrink
            // too: hence the minus sign.
            r.height -= dx / a;
        } else {
            r.x -= a * dy;
            r.height += dy;
        }
        r.x = clampUp(r.x, l.x, right - min.width);
        r.width = right - r.x;
        r.height = clampUp(r.height, min.height, l.bottom() - r.y);
        break;
    case Anchor::bottomRight:
        dx = px - right;
        if (dx > 0 && bottom >= l.bottom()) dx = 0;
        dy = py - bottom;
        if (dy < 0 && right >= l.right()) dy = 0;
        if (wide) {
            r.width += dx;
            r.height += dx / a;
        } else {
            r.width += a * dy;
            r.height += dy;
        }
        r.width = clampUp(r.width, min.width, l.right() - r.x);
        r.height = clampUp(r.height, min.height, l.bottom() - r.y);
        break;
    case Anchor::topRight:
        dx = px - right;
        if (dx > 0 && r.y <= l.y) dx = 0;
        dy = py - r.y;
        if (dy < 0 && right >= l.right()) dy = 0;
        if (wide) {
            r.width += dx;
            // The top rises as the width grows, so y takes the opposite sign of dx; the height
            // follows from bottom below.
            r.y -= dx / a;
        } else {
            r.width -= a * dy;
            r.y += dy;
        }
        r.width = clampUp(r.width, min.width, l.right() - r.x);
        r.y = clampUp(r.y, l.y, bottom - min.height);
        r.height = bottom - r.y;
        break;
    default:
        break;
    }
    return r;
}

// An edge of a fixed-aspect rectangle: the edge follows the point and the perpendicular size
// follows by the aspect about the centre line. Where that pushes past the limits on one side the
// rectangle grows away from them instead, so that a rectangle along the image's border still
// grows; only one larger than the limits across is shrunk back to them, keeping the aspect.
ViewRect moveFixedEdge(Anchor anchor, ViewRect r, double px, double py, const ViewRect& l, Minimum min) {
    const double a = r.width / r.height;
    const double right = r.right();
    const double bottom = r.bottom();
    ViewRect n = r;
    if (anchor == Anchor::left || anchor == Anchor::right) {
        if (anchor == Anchor::left) {
            n.x = std::min(px, right - min.width);
            n.width = right - n.x;
        } else {
            n.width = std::max(px, r.x + min.width) - r.x;
        }
        double d = (n.width - r.width) / a;
        n.height = r.height + d;
        if (n.height > l.height) {
            n.height = l.height;
            n.width = a * l.height;
            if (anchor == Anchor::left) n.x = right - n.width;
            n.y = l.y;
        } else {
            n.y = clampUp(r.y - d / 2, l.y, l.bottom() - n.height);
        }
    } else {
        if (anchor == Anchor::top) {
            n.y = std::min(py, bottom - min.height);
            n.height = bottom - n.y;
        } else {
            n.height = std::max(py, r.y + min.height) - r.y;
        }
        double d = a * (n.height - r.height);
        n.width = r.width + d;
        if (n.width > l.width) {
            n.width = l.width;
            n.height = l.width / a;
            if (anchor == Anchor::top) n.y = bottom - n.height;
            n.x = l.x;
        } else {
            n.x = clampUp(r.x - d / 2, l.x, l.right() - n.width);
        }
    }
    return n;
}

}  // namespace

std::optional<double> aspectOf(Mode mode, double imageAspect) {
    switch (mode) {
    case Mode::free: return std::nullopt;
    case Mode::orig: return imageAspect;
    case Mode::r1_1: return 1.0;
    case Mode::r3_4: return 0.75;
    case Mode::r4_3: return 4.0 / 3.0;
    case Mode::r2_3: return 2.0 / 3.0;
    case Mode::r3_2: return 1.5;
    case Mode::r9_16: return 0.5625;
    case Mode::r16_9: return 16.0 / 9.0;
    case Mode::r4_5: return 0.8;
    case Mode::r5_4: return 1.25;
    }
    return std::nullopt;
}

Mode modeOf(int number) {
    // The range is tested before the cast, so -1 or 9 yields free and not a Mode without an
    // enumerator.
    return number >= 0 && number < kModeCount ? static_cast<Mode>(number) : Mode::free;
}

// A view 800 high leaves 800 - 96 - 48 = 656 points, a scale of 0.82. The height must be above 144
// for the scale to be positive.
double zoomScale(double viewHeight) { return (viewHeight - 2 * barHeight - inset) / viewHeight; }

ViewRect limitsRect(ViewSize view, double imageAspect) {
    ViewSize fitted = edit::fittedImageSize(view, imageAspect);
    double s = zoomScale(view.height);
    // k is the strip lost at the top and at the bottom. A fitted 900 x 600 image at scale 0.82
    // gives k = 54; the sides lose 1.5 * 54 = 81 each, leaving 738 x 492 about the same centre.
    double k = 0.5 * (fitted.height - s * fitted.height);
    ViewRect image{(view.width - fitted.width) / 2, (view.height - fitted.height) / 2, fitted.width, fitted.height};
    return {image.x + imageAspect * k, image.y + k, image.width - 2 * imageAspect * k, image.height - 2 * k};
}

ViewRect rectByAspect(ViewRect l, double aspect, double imageAspect) {
    ViewRect r;
    // Comparing with the image's aspect tells which side fills up, as the limits share that
    // aspect. In 900 x 600, 16:9 takes the full width and is 506.25 high, while 1:1 takes the full
    // height and starts 150 points in.
    if (aspect >= imageAspect) {
        r.width = l.width;
        r.height = l.width / aspect;
        r.x = l.x;
        r.y = l.y + (l.height - r.height) / 2;
    } else {
        r.height = l.height;
        r.width = l.height * aspect;
        r.x = l.x + (l.width - r.width) / 2;
        r.y = l.y;
    }
    // Keeps rounding in the divisions from pushing the result past the limits.
    return {std::max(r.x, l.x), std::max(r.y, l.y), std::min(r.width, l.width), std::min(r.height, l.height)};
}

ViewRect presetRect(Mode mode, ViewRect limits, double imageAspect) {
    // Returning early for free also means that its empty aspect is not dereferenced below.
    if (mode == Mode::free || mode == Mode::orig) return limits;
    return rectByAspect(limits, *aspectOf(mode, imageAspect), imageAspect);
}

ViewRect presetRectAround(Mode mode, ViewRect current, ViewRect l, double imageAspect) {
    std::optional<double> aspect = aspectOf(mode, imageAspect);
    if (!aspect || current.width <= 0 || current.height <= 0) return current;
    double width = std::sqrt(current.width * current.height * *aspect);
    double height = width / *aspect;
    double fit = std::min({1.0, l.width / width, l.height / height});
    width *= fit;
    height *= fit;
    double centreX = current.x + current.width / 2;
    double centreY = current.y + current.height / 2;
    return {clampUp(centreX - width / 2, l.x, l.right() - width), clampUp(centreY - height / 2, l.y, l.bottom() - height),
            width, height};
}

PixelSize outputPixels(const CropFractions& f, int imageWidth, int imageHeight) {
    // Single precision, as the filter multiplies.
    auto side = [](double fraction, int pixels) {
        return std::max(1, static_cast<int>(static_cast<float>(fraction) * static_cast<float>(pixels)));
    };
    return {side(f.w, imageWidth), side(f.h, imageHeight)};
}

Anchor anchorAt(ViewPoint p, ViewRect r) {
    const double t = grabTolerance;
    struct Corner {
        Anchor anchor;
        double x;
        double y;
    } const corners[] = {
        {Anchor::topLeft, r.x, r.y},
        {Anchor::bottomLeft, r.x, r.bottom()},
        {Anchor::bottomRight, r.right(), r.bottom()},
        {Anchor::topRight, r.right(), r.y},
    };
    // Corners go first because their zones overlap those of the edges. On a side of 72 points each
    // corner takes 24, which leaves the middle 24 to the edge.
    for (const Corner& corner : corners)
        if (std::abs(p.x - corner.x) <= t && std::abs(p.y - corner.y) <= t) return corner.anchor;
    if (r.x < p.x && p.x < r.right()) {
        if (std::abs(p.y - r.y) < t) return Anchor::top;
        if (std::abs(p.y - r.bottom()) < t) return Anchor::bottom;
    }
    if (r.y < p.y && p.y < r.bottom()) {
        if (std::abs(p.x - r.x) < t) return Anchor::left;
        if (std::abs(p.x - r.right()) < t) return Anchor::right;
    }
    return r.contains(p) ? Anchor::center : Anchor::none;
}

ViewRect moveCropTouch(const Touch& grab, ViewRect rect, bool fixed, ViewPoint point, ViewRect l) {
    // A pointer beyond the limits acts as if it were on their border. std::clamp requires the
    // limits' width and height not to be negative.
    const double px = std::clamp(point.x, l.x, l.right());
    const double py = std::clamp(point.y, l.y, l.bottom());
    ViewRect moved = rect;
    switch (grab.anchor) {
    case Anchor::none:
        return rect;
    case Anchor::center:
        if (grab.startRect && grab.startPoint) {
            // The whole displacement since the grab is added to the starting rectangle, so clamped
            // moves do not add up to an offset from the pointer. clampUp is used because rounding
            // can put the upper bound just below l.x for a full-width rectangle, where std::clamp
            // is undefined.
            moved.x = clampUp(grab.startRect->x + (px - grab.startPoint->x), l.x, l.right() - rect.width);
            moved.y = clampUp(grab.startRect->y + (py - grab.startPoint->y), l.y, l.bottom() - rect.height);
        }
        break;
    case Anchor::topLeft:
    case Anchor::bottomLeft:
    case Anchor::bottomRight:
    case Anchor::topRight:
        moved = fixed ? moveFixedCorner(grab.anchor, rect, px, py, l, fixedMinimum(rect.width / rect.height))
                      : moveFree(grab.anchor, rect, px, py);
        break;
    case Anchor::left:
    case Anchor::bottom:
    case Anchor::right:
    case Anchor::top:
        moved = fixed ? moveFixedEdge(grab.anchor, rect, px, py, l, fixedMinimum(rect.width / rect.height))
                      : moveFree(grab.anchor, rect, px, py);
        break;
    }
    return {std::max(l.x, moved.x), std::max(l.y, moved.y), std::min(l.width, moved.width),
            std::min(l.height, moved.height)};
}

ViewPoint anchorPoint(Anchor anchor, ViewRect r) {
    const double midX = r.x + r.width / 2;
    const double midY = r.y + r.height / 2;
    switch (anchor) {
    case Anchor::topLeft: return {r.x, r.y};
    case Anchor::bottomLeft: return {r.x, r.bottom()};
    case Anchor::bottomRight: return {r.right(), r.bottom()};
    case Anchor::topRight: return {r.right(), r.y};
    case Anchor::left: return {r.x, midY};
    case Anchor::bottom: return {midX, r.bottom()};
    case Anchor::right: return {r.right(), midY};
    case Anchor::top: return {midX, r.y};
    case Anchor::center:
    case Anchor::none: break;
    }
    return {midX, midY};
}

// Each step is a new grab that begins exactly on the anchor's point, so a left edge at 100 with dx
// = -10 goes to 90. For an edge only the displacement across it counts.
ViewRect nudge(Anchor anchor, ViewRect rect, bool fixed, double dx, double dy, ViewRect limits) {
    ViewPoint start = anchorPoint(anchor, rect);
    Touch grab{std::nullopt, start, rect, anchor};
    return moveCropTouch(grab, rect, fixed, {start.x + dx, start.y + dy}, limits);
}

// The limits divide, so their sides must not be zero. With limits at x 80 and 740 wide, a
// rectangle at x 265 and 370 wide gives x 0.25 and w 0.5.
CropFractions cropArgs(ViewRect r, ViewRect l) {
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return {unit((r.x - l.x) / l.width), unit((r.y - l.y) / l.height), unit(r.width / l.width),
            unit(r.height / l.height)};
}

// Reverses cropArgs on other limits: x 0.25 and w 0.5 on a width of 370 start 92.5 points in and
// span 185. Position and size are clamped separately, so staying inside relies on x + w and y + h
// not exceeding 1.
ViewRect restoredRect(const CropFractions& saved, ViewRect l) {
    return {std::clamp(l.x + saved.x * l.width, l.x, l.right()), std::clamp(l.y + saved.y * l.height, l.y, l.bottom()),
            std::clamp(saved.w * l.width, 0.0, l.width), std::clamp(saved.h * l.height, 0.0, l.height)};
}

}  // namespace Crop
