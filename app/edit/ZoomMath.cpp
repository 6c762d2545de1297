#include "app/edit/ZoomMath.h"

#include <algorithm>

namespace edit {

ViewSize fittedImageSize(ViewSize view, double imageAspect) {
    if (view.width / view.height < imageAspect) return {view.width, view.width / imageAspect};
    return {view.height * imageAspect, view.height};
}

Zoom clampZoom(const Zoom& zoom, ViewSize view, double imageAspect) {
    Zoom clamped = zoom;
    clamped.scale = zoom.scale < kMinZoomScale ? kMinZoomScale : std::min(zoom.scale, kMaxZoomScale);
    if (clamped.scale <= 1) {
        clamped.panx = 0;
        clamped.pany = 0;
        return clamped;
    }
    ViewSize fitted = fittedImageSize(view, imageAspect);
    double limitX = (fitted.width * clamped.scale - view.width) / (2 * view.width);
    double limitY = (fitted.height * clamped.scale - view.height) / (2 * view.height);
    clamped.panx = limitX <= 0 ? 0 : std::clamp(zoom.panx, -limitX, limitX);
    clamped.pany = limitY <= 0 ? 0 : std::clamp(zoom.pany, -limitY, limitY);
    return clamped;
}

double splitValueFromTouch(ZrViewMode mode, ViewPoint touch, ViewSize view, double imageAspect) {
    ViewSize fitted = fittedImageSize(view, imageAspect);
    if (mode == ZrViewMode::splitLeftRight) {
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

Zoom zoomAbout(const Zoom& zoom, double factor, ViewPoint anchor, ViewSize view, double imageAspect) {
    ImagePoint held = imagePointAt(anchor, zoom, view, imageAspect);
    Zoom scaled{zoom.scale * factor, 0, 0};
    ViewPoint moved = viewPointOf(held, scaled, view, imageAspect);
    scaled.panx = (anchor.x - moved.x) / view.width;
    scaled.pany = (anchor.y - moved.y) / view.height;
    return scaled;
}

double actualPixelsScale(double imagePixelWidth, ViewSize view, double imageAspect,
                         double devicePixelRatio) {
    if (imagePixelWidth <= 0) return 1;
    double fittedPixels = fittedImageSize(view, imageAspect).width * devicePixelRatio;
    return std::clamp(imagePixelWidth / fittedPixels, kMinZoomScale, kMaxZoomScale);
}

}  // namespace edit
