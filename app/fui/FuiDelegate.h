#pragma once

// How the tools reach the editing screen that hosts them.

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/fui/FuiCrop.h"

// The preview as the crop tool sees it: it picks the preset and reads the settled rectangle.
class FuiCropPreview {
public:
    virtual ~FuiCropPreview() = default;
    virtual void setCropMode(FuiCrop::Mode mode) = 0;
    // The current crop rectangle, each value clamped to 0..1.
    virtual FuiCrop::Rect cropArgs() const = 0;
};

class FuiDelegate {
public:
    virtual ~FuiDelegate() = default;

    // A new frame of the edit: the render loop coalesces requests.
    virtual void requestRender() = 0;
    virtual void showCropView(bool show) = 0;
    // A transient title just above the tool panels.
    virtual void showFuiTitle(const QString& title) = 0;
    virtual FuiCropPreview* preview() = 0;
    // Guide lines over the whole photo, for judging its lines against (while straightening).
    virtual void showPhotoGrid(bool) {}
    // The colour profiles the tools' thumbnails are converted between, as the preview converts
    // the photo: the photo's and the display's; none when the preview shows the values as they are.
    struct ColorProfiles {
        std::vector<uint8_t> photo;
        std::vector<uint8_t> display;
    };
    virtual std::optional<ColorProfiles> thumbnailColors() const { return std::nullopt; }
};
