/*
 * Shows a short text over a view and fades it out, using one bubble again and again. showText
 * restores full opacity, lays the bubble out for the new text and schedules a fade that hides it
 * at the end. Subclasses decide only the position, through placeFor.
 */
#include "app/base/DlgBubble.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

DlgBubble::DlgBubble(QWidget* view, double widthFactor, double heightFactor)
    : Dlg(nullptr, view), mWidthFactor(widthFactor), mHeightFactor(heightFactor) {
    mLabel = makeLabel(QString());
    // Clicks pass through to the view beneath, even while the bubble is fading.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    hide();
}

void DlgBubble::showText(const QString& text) {
    mText = text;
    mLabel->setText(text);
    setAccessibleName(text);
    // The earlier fade goes, with its pending start (the timer's context).
    delete mFade;
    // A fade cut short leaves the opacity somewhere between 1 and 0, so it is reset before the
    // bubble shows again.
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(1.0);
    relayout();
    show();
    raise();
    auto* fade = new QPropertyAnimation(graphicsEffect(), "opacity", this);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(kFadeMs);
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::hide);
    mFade = fade;
    // The fade starts 1000 ms after showText and takes 500 ms, so the bubble hides after about
    // 1500 ms.
    QTimer::singleShot(kShowMs, fade, [fade] { fade->start(QAbstractAnimation::DeleteWhenStopped); });
}

void DlgBubble::relayout() {
    QSize label = mLabel->sizeHint();
    // For DlgHint, a label of 100 x 24 gives a bubble of 133 x 48.
    QSize bubble(int(mWidthFactor * label.width()), int(mHeightFactor * label.height()));
    setGeometry(QRect(placeFor(bubble), bubble));
    mLabel->setGeometry(0, 0, bubble.width(), bubble.height());
}

QPoint DlgHint::placeFor(QSize bubble) const {
    QWidget* view = parentWidget();
    return {(view->width() - bubble.width()) / 2, (view->height() - bubble.height()) / 2};
}

QPoint DlgFuiTitle::placeFor(QSize bubble) const {
    QWidget* view = parentWidget();
    return {(view->width() - bubble.width()) / 2, view->height() - bottomOffset - bubble.height()};
}
