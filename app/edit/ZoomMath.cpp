/*
 * Computes where the photo lies in the view and how zoom, pan and divider may move it, as pure
 * functions without shared state. Nearly all of them start from fittedImageSize(), then scale
 * about the view's centre and add the pan as a fraction of the view. viewPointOf() and
 * imagePointAt() are inverses, and zoomAbout() uses both to hold a point still. Views and aspects
 * must be positive, since they are divided by.
 */
#include "app/edit/ZoomMath.h"

#include <algorithm>
#include <cmath>

namespace edit {

ViewSize fittedImageSize(ViewSize view, double imageAspect) {
    // A 400 x 400 view with aspect 2 has 1 < 2, so the width binds and the result is 400 x 200;
    // aspect 0.5 gives 200 x 400.
    if (view.width / view.height < imageAspect) return {view.width, view.width / imageAspect};
    return {view.height * imageAspect, view.height};
}

double actualPixelsScale(double imagePixelWidth, ViewSize view, double imageAspect,
                         double devicePixelRatio) {
    if (imagePixelWidth <= 0) return 0;
    // A photo 4000 pixels wide, fitted to 400 points at pixel ratio 2, covers 800 device pixels,
    // so the scale is 5.
    return imagePixelWidth / (fittedImageSize(view, imageAspect).width * devicePixelRatio);
}

ZoomLimits zoomLimits(double actualPixels) {
    if (actualPixels <= 0) return {};
    // Actual pixels at 5 give the range 0.9 to 10; at 0.5 they give 0.5 to 4.
    return {std::min(kMinZoomScale, actualPixels),
            std::max(kMaxZoomScale, kMaxActualPixelsFactor * actualPixels)};
}

Zoom clampZoom(const Zoom& zoom, ViewSize view, double imageAspect, const ZoomLimits& limits) {
    Zoom clamped = zoom;
    clamped.scale = limits.clamp(zoom.scale);
    if (clamped.scale <= 1) {
        clamped.panx = 0;
        clamped.pany = 0;
        return clamped;
    }
    ViewSize fitted = fittedImageSize(view, imageAspect);
    // Half of what overhangs the view, as a fraction of the view: 400 fitted at scale 2 in a 400
    // view gives 400 / 800 = 0.5. A negative limit means the image is narrower than the view, and
    // the pan becomes 0.
    double limitX = (fitted.width * clamped.scale - view.width) / (2 * view.width);
    double limitY = (fitted.height * clamped.scale - view.height) / (2 * view.height);
    clamped.panx = limitX <= 0 ? 0 : std::clamp(zoom.panx, -limitX, limitX);
    clamped.pany = limitY <= 0 ? 0 : std::clamp(zoom.pany, -limitY, limitY);
    return clamped;
}

double splitValueFromTouch(ZrViewMode mode, ViewPoint touch, ViewSize view, double imageAspect) {
    ViewSize fitted = fittedImageSize(view, imageAspect);
    if (mode == ZrViewMode::splitLeftRight) {
        // The empty bar beside the image counts as margin too: an image 200 wide in a 400 view
        // gives 20 + 100 = 120, so the result stays within 0.3 to 0.7.
        double margin = kSplitMargin * fitted.width + 0.5 * (view.width - fitted.width);
        return std::clamp(touch.x, margin, view.width - margin) / view.width;
    }
    if (mode == ZrViewMode::splitTopBottom) {
        double margin = kSplitMargin * fitted.height + 0.5 * (view.height - fitted.height);
        return std::clamp(touch.y, margin, view.height - margin) / view.height;
    }
    return 0;
}

ViewPoint viewPointOf(ImagePoint image, const Zoom& zoom, ViewSize view, double imageAspect) {
    ViewSize fitted = fittedImageSize(view, imageAspect);
    return {view.width / 2 + (image.u - 0.5) * fitted.width * zoom.scale + zoom.panx * view.width,
            view.height / 2 + (image.v - 0.5) * fitted.height * zoom.scale + zoom.pany * view.height};
}

ImagePoint imagePointAt(ViewPoint point, const Zoom& zoom, ViewSize view, double imageAspect) {
    ViewSize fitted = fittedImageSize(view, imageAspect);
    return {0.5 + (point.x - view.width / 2 - zoom.panx * view.width) / (fitted.width * zoom.scale),
            0.5 + (point.y - view.height / 2 - zoom.pany * view.height) / (fitted.height * zoom.scale)};
}

Zoom zoomAbout(const Zoom& zoom, double factor, ViewPoint anchor, ViewSize view, double imageAspect,
               const ZoomLimits& limits) {
    ImagePoint held = imagePointAt(anchor, zoom, view, imageAspect);
    // The pans start at 0, so the distance from moved to anchor is exactly the pan needed. With
    // view and fitted width 400, doubling scale 1 about x = 300 holds u = 0.75, which lands at
    // 400, so panx = -0.25.
    Zoom scaled{limits.clamp(zoom.scale * factor), 0, 0};
    ViewPoint moved = viewPointOf(held, scaled, view, imageAspect);
    scaled.panx = (anchor.x - moved.x) / view.width;
    scaled.pany = (anchor.y - moved.y) / view.height;
    return scaled;
}

Zoom alignedToDevicePixels(const Zoom& zoom, ViewSize view, double imageAspect, double devicePixelRatio) {
    ViewPoint corner = viewPointOf({0, 0}, zoom, view, imageAspect);
    double x = corner.x * devicePixelRatio;
    double y = corner.y * devicePixelRatio;
    Zoom aligned = zoom;
    // A corner at 10.3 points and ratio 2 is at 20.6 device pixels; it moves 0.4 to 21, converted
    // back to a fraction of the view.
    aligned.panx += (std::round(x) - x) / (view.width * devicePixelRatio);
    aligned.pany += (std::round(y) - y) / (view.height * devicePixelRatio);
    return aligned;
}

int zoomPercent(double scale, double actualPixels) {
    // Scale 2.5 with actual pixels at 5 reads 50 %.
    double base = actualPixels > 0 ? actualPixels : 1;
    return static_cast<int>(std::lround(100 * scale / base));
}

}  // namespace edit
