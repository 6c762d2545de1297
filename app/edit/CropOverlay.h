#pragma once

// The crop view's interaction, laid over the preview while the crop tool is open: the even-odd
// mask outside the crop rectangle, its frame and handles, and the drags and keys that move or
// resize it within the reduced image (CropMath). The rectangle is kept as fractions of the image
// across size changes.
//
// Keyboard: Tab goes from handle to handle (the four corners, the four edges, the inside) and
// then on to the next control; the arrows move the focused handle by 1 point, by 10 with Shift.

#include <optional>

#include <QWidget>

#include "app/edit/CropMath.h"
#include "app/edit/ViewRotation.h"

class CropOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CropOverlay(QWidget* preview);

    // Enters the crop view on an image of that aspect, with the whole image chosen in free mode.
    void startCrop(double imageAspect);
    void endCrop();
    bool isCropping() const { return mCropping; }

    Crop::Mode cropMode() const { return mMode; }
    // A new preset: the rectangle becomes the preset's largest centred one.
    void setCropMode(Crop::Mode mode);
    edit::CropFractions cropArgs() const { return Crop::cropArgs(mRect, mLimits); }
    edit::ViewRect cropRect() const { return mRect; }
    edit::ViewRect limits() const { return mLimits; }
    Crop::Anchor focusedHandle() const { return kHandles[mHandle]; }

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

    edit::ViewRotation mRotation;
    bool mCropping = false;
    double mImageAspect = 1;
    Crop::Mode mMode = Crop::Mode::free;
    edit::ViewRect mLimits;
    edit::ViewRect mRect;
    Crop::Touch mGrab;
    std::optional<edit::CropFractions> mSaved;
    int mHandle = 0;
};
