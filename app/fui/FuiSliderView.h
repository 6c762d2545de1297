#pragma once

// The slider of the tools: a value 0..1 on a horizontal track, drawn in the tool's two track
// colours. It follows a drag, the mouse wheel and the arrow keys (1 %, with Shift 10 %);
// a double-click returns it to its start value. While dragged it shows its value above the knob,
// -100..+100 when its middle is neutral, else 0..100, or the angle it stands for ("-2.2°") when
// it edits degrees. Screen readers see a slider whose value
// runs 0..100, read out as the angle where it edits one.
//
// valueChanged comes once for every change the user makes, with the new value; setValue from
// code sends nothing.

#include <optional>

#include <QColor>
#include <QWidget>

#include "app/fui/FuiTypes.h"

class FuiSliderView : public QWidget {
    Q_OBJECT
public:
    explicit FuiSliderView(QWidget* parent = nullptr);

    double value() const { return mValue; }
    void setValue(double value);
    // Where a double-click returns the slider.
    void setStartValue(double value) { mStartValue = value; }
    void setTrackColors(const QColor& minimum, const QColor& maximum);
    void setNeutralAtHalf(bool neutral) { mNeutralAtHalf = neutral; }
    // The scale by which the position is an angle in degrees; none for a plain slider.
    void setDegreeScale(std::optional<FuiSliderScale> scale) { mDegrees = scale; }
    bool showsDegrees() const { return mDegrees.has_value(); }
    bool isDragging() const { return mDragging; }
    // The value as the slider shows it while dragged.
    QString valueText() const;

    // A change made by the user (or by assistive technology on the user's behalf).
    void userSetValue(double value);

    QSize sizeHint() const override;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF trackRect() const;
    double valueAt(double x) const;

    double mValue = 0;
    double mStartValue = 0;
    QColor mMinimumColor;
    QColor mMaximumColor;
    bool mNeutralAtHalf = false;
    std::optional<FuiSliderScale> mDegrees;
    bool mDragging = false;
    int mWheelRemainder = 0;
};
