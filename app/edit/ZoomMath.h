#pragma once

// The preview's geometry without any toolkit: the fitted image, the zoom limits, the split
// divider and the placement of image points under a zoom. Everything is in view points with the
// origin at the top left and y downwards. A zoom's scale 1 shows the whole image fitted and
// centred in the view; its pans shift the image by fractions of the view's width and height.

#include "engine/core/ZrControl.h"

namespace edit {

struct Zoom {
    double scale = 1;
    double panx = 0;
    double pany = 0;
    friend bool operator==(const Zoom&, const Zoom&) = default;
};

struct ViewSize {
    double width = 0;
    double height = 0;
};

struct ViewPoint {
    double x = 0;
    double y = 0;
};

// Fractions of the image: (0, 0) its top-left corner, (1, 1) its bottom-right corner.
struct ImagePoint {
    double u = 0;
    double v = 0;
};

inline constexpr double kMinZoomScale = 0.9;
inline constexpr double kMaxZoomScale = 4;
// Beyond 4 x the fitted size, the zoom still reaches this many device pixels per image pixel.
inline constexpr double kMaxActualPixelsFactor = 2;
// The divider stays this fraction of the fitted image's side away from its edges.
inline constexpr double kSplitMargin = 0.1;
// Duration of the animation back to scale 1 after a pinch below it, in seconds.
inline constexpr double kZoomBackDuration = 0.1;

// The range of the zoom's scale.
struct ZoomLimits {
    double minimum = kMinZoomScale;
    double maximum = kMaxZoomScale;
    double clamp(double scale) const { return scale < minimum ? minimum : scale > maximum ? maximum : scale; }
};

// The image of aspect (width / height) fitted into the view.
ViewSize fittedImageSize(ViewSize view, double imageAspect);

// The scale that shows one image pixel on one device pixel; 0 when the image width is unknown.
double actualPixelsScale(double imagePixelWidth, ViewSize view, double imageAspect,
                         double devicePixelRatio);

// The limits for a photo whose actual pixels show at the given scale (0: unknown): from 0.9,
// or lower to reach 100 % of a photo smaller than the view, to the larger of 4 and twice 100 %.
ZoomLimits zoomLimits(double actualPixels);

// The scale clamped to the limits, and the pans limited so that the zoomed image can be pushed
// until its edge meets the view's edge, and not at all along a side where it does not fill the
// view.
Zoom clampZoom(const Zoom& zoom, ViewSize view, double imageAspect, const ZoomLimits& limits = {});

// The split value for a touch: left/right, the touch's x clamped to the image less its margins,
// as a fraction of the view's width; top/bottom, its y as a fraction of the view's height. Any
// other mode gives 0.
double splitValueFromTouch(ZrViewMode mode, ViewPoint touch, ViewSize view, double imageAspect);

// Where an image point appears under a zoom, and which image point is under a view point.
ViewPoint viewPointOf(ImagePoint image, const Zoom& zoom, ViewSize view, double imageAspect);
ImagePoint imagePointAt(ViewPoint point, const Zoom& zoom, ViewSize view, double imageAspect);

// The zoom multiplied by factor, its scale clamped to the limits, so that the image point under
// anchor stays under it: at a limit the pans stay as they were. The pans are not limited.
Zoom zoomAbout(const Zoom& zoom, double factor, ViewPoint anchor, ViewSize view, double imageAspect,
               const ZoomLimits& limits = {});

// The zoom moved by less than a device pixel so that the image's top-left corner falls on a
// device pixel's corner: at 100 % each image pixel then covers exactly one device pixel.
Zoom alignedToDevicePixels(const Zoom& zoom, ViewSize view, double imageAspect, double devicePixelRatio);

// The zoom's scale as a percentage of the actual pixels, rounded; of the fitted size when those
// are unknown (0).
int zoomPercent(double scale, double actualPixels);

// The scale the animation back to 1 shows at progress t (not clamped) from scale start.
inline double zoomBackScale(double start, double t) { return start + (1 - start) * t; }

}  // namespace edit
