#pragma once

// The transient bubbles: DlgHint (centred in its view) and DlgFuiTitle (centred horizontally,
// bottomOffset above the view's bottom). Made once per screen, hidden; showText shows the text
// at the label's natural size and fades the bubble out.

#include <QPointer>

#include "app/base/Dlg.h"

class QPropertyAnimation;

class DlgBubble : public Dlg {
    Q_OBJECT

public:
    void showText(const QString& text);
    const QString& text() const { return mText; }

    // How long the bubble stays before it fades, and how long the fade takes.
    static constexpr int kShowMs = 1500;
    static constexpr int kFadeMs = 200;

protected:
    // widthFactor, heightFactor: the bubble's size as multiples of the label's natural size.
    DlgBubble(QWidget* view, double widthFactor, double heightFactor);
    virtual QPoint placeFor(QSize bubble) const = 0;
    void relayout() override;

    QLabel* mLabel = nullptr;

private:
    QString mText;
    double mWidthFactor;
    double mHeightFactor;
    QPointer<QPropertyAnimation> mFade;
};

class DlgHint : public DlgBubble {
    Q_OBJECT

public:
    explicit DlgHint(QWidget* view) : DlgBubble(view, 1.33, 2.0) {}

protected:
    QPoint placeFor(QSize bubble) const override;
};

class DlgFuiTitle : public DlgBubble {
    Q_OBJECT

public:
    explicit DlgFuiTitle(QWidget* view) : DlgBubble(view, 1.5, 2.0) {}

    int bottomOffset = 0;

protected:
    QPoint placeFor(QSize bubble) const override;
};
