#pragma once

// The ok and cancel buttons of a control: an icon at its natural size on black, grey while
// pressed. Click or Space presses it.

#include <QAbstractButton>

class FuiButton : public QAbstractButton {
    Q_OBJECT
public:
    // asset is the icon's asset name, text the accessible name and tooltip.
    FuiButton(const QString& asset, const QString& text, QWidget* parent = nullptr);

    void setRotation(double degrees);
    double rotation() const { return mRotation; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double mRotation = 0;
};
