#pragma once

// The crop view's interaction, laid over the preview while the crop tool is open: the even-odd
// mask outside the crop rectangle, its frame and handles, and the drags and keys that move or
// resize it within the reduced image (CropMath). The rectangle is kept as fractions of the image
// across size changes.
//
// While a drag holds the rectangle, lines divide it in thirds; the crop's size in the image's
// pixels stays shown inside it. Outside the crop view the overlay can instead lay the same kind
// of grid over the whole photo, without taking touches or keys (while straightening).
//
// Keyboard: Tab goes from handle to handle (the four corners, the four edges, the inside) and
// then on to the next control; the arrows move the focused handle by 1 point, by 10 with Shift.

#include <optional>

#include <QWidget>

#include "app/edit/CropMath.h"
#include "app/edit/ViewRotation.h"
#include "base/ZrSize.h"

class CropOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CropOverlay(QWidget* preview);

    // Enters the crop view on an image of that aspect, with the whole image chosen in free mode.
    // The image's size in pixels (none when unknown) gives the shown output size.
    void startCrop(double imageAspect, ZrSize imagePixels = {});
    void endCrop();
    bool isCropping() const { return mCropping; }

    Crop::Mode cropMode() const { return mMode; }
    // A new preset: the rectangle takes the preset's aspect about its own centre
    // (Crop::presetRectAround).
    void setCropMode(Crop::Mode mode);
    edit::CropFractions cropArgs() const { return Crop::cropArgs(mRect, mLimits); }
    edit::ViewRect cropRect() const { return mRect; }
    edit::ViewRect limits() const { return mLimits; }
    Crop::Anchor focusedHandle() const { return kHandles[mHandle]; }
    bool isDragging() const { return mGrab.anchor != Crop::Anchor::none; }
    // "3024 × 2016": the size the crop gives; empty when the image's size is unknown.
    QString outputSizeText() const;

    // The grid over the whole photo (of that aspect, fitted into the view) outside the crop view.
    void showPhotoGrid(bool shown, double imageAspect);
    bool isShowingPhotoGrid() const { return mPhotoGrid; }

    // The preview's turn (Preview::setContentRotation): the rectangle lives in the turned view,
    // drawn and touched turned with it.
    void setContentRotation(double degrees);
    edit::ViewSize viewSize() const;

    // Remembers the rectangle before a size change and lays it out again after it.
    void saveCrop();
    void restoreCrop();

signals:
    void cropChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

private:
    static constexpr Crop::Anchor kHandles[] = {
        Crop::Anchor::topLeft,  Crop::Anchor::topRight, Crop::Anchor::bottomRight,
        Crop::Anchor::bottomLeft, Crop::Anchor::top,    Crop::Anchor::right,
        Crop::Anchor::bottom,   Crop::Anchor::left,     Crop::Anchor::center,
    };
    static constexpr int kHandleCount = 9;

    bool fixedAspect() const { return mMode != Crop::Mode::free; }
    void layoutOnParent();
    edit::ViewPoint toView(QPointF widgetPoint) const;
    void describeHandle();
    // Guide lines cutting area into divisions equal columns and rows.
    void paintGrid(QPainter& painter, const QRectF& area, int divisions) const;
    void paintOutputSize(QPainter& painter, const QRectF& crop) const;

    edit::ViewRotation mRotation;
    bool mCropping = false;
    bool mPhotoGrid = false;
    double mImageAspect = 1;
    ZrSize mImagePixels;
    Crop::Mode mMode = Crop::Mode::free;
    edit::ViewRect mLimits;
    edit::ViewRect mRect;
    Crop::Touch mGrab;
    std::optional<edit::CropFractions> mSaved;
    int mHandle = 0;
};
