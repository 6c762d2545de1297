#include "app/fui/FuiSliderView.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/base/Color.h"

namespace {

constexpr double kKnobRadius = 11;
constexpr double kTrackHeight = 3;
// One notch of a mouse wheel moves the slider by 2 %.
constexpr double kWheelStep = 0.02;
constexpr int kWheelNotch = 120;

class FuiSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FuiSliderAccessible(FuiSliderView* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // Qt finds the value interface through this cast; without it a screen reader would get no
    // readable or settable value.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return slider()->showsDegrees() ? slider()->valueText() : QString::number(percent());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return percent(); }
    // Percent in, fraction out: 25 becomes 0.25. Going through userSetValue makes the change emit
    // valueChanged, as a drag does.
    void setCurrentValue(const QVariant& value) override { slider()->userSetValue(value.toDouble() / 100.0); }
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    FuiSliderView* slider() const { return static_cast<FuiSliderView*>(widget()); }
    double percent() const { return slider()->value() * 100.0; }
};

QAccessibleInterface* sliderAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("FuiSliderView") && object && object->isWidgetType())
        return new FuiSliderAccessible(static_cast<FuiSliderView*>(object));
    // Null tells Qt to go on to its other factories, so the other widgets keep their own
    // interfaces.
    return nullptr;
}

// Exists for its side effect, the registration of the factory; the constructor names it only to
// mark it as used.
const bool gSliderAccessibleInstalled = [] {
    QAccessible::installFactory(sliderAccessible);
    return true;
}();

}  // namespace

FuiSliderView::FuiSliderView(QWidget* parent)
    : QWidget(parent), mMinimumColor(Color::slider.qcolor()), mMaximumColor(Color::slider.qcolor()) {
    (void)gSliderAccessibleInstalled;
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips clearing the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FuiSliderView::setValue(double value) {
    mValue = std::clamp(value, 0.0, 1.0);
    update();
}

void FuiSliderView::setTrackColors(const QColor& minimum, const QColor& maximum) {
    mMinimumColor = minimum;
    mMaximumColor = maximum;
    update();
}

QString FuiSliderView::valueText() const {
    if (mDegrees) {
        // Tenths, as the value is applied; a rounded zero has no sign.
        double degrees = std::round(mDegrees->value(mValue) * 10.0) / 10.0;
        if (degrees == 0) degrees = 0;
        QString number = QLocale().toString(degrees, 'f', 1);
        return (degrees > 0 ? QStringLiteral("+") : QString()) + number + QStringLiteral("°");
    }
    if (mNeutralAtHalf) {
        long shown = std::lround((mValue - 0.5) * 200.0);
        return shown > 0 ? QStringLiteral("+%1").arg(shown) : QString::number(shown);
    }
    return QString::number(std::lround(mValue * 100.0));
}

void FuiSliderView::userSetValue(double value) {
    double clamped = std::clamp(value, 0.0, 1.0);
    // Compared after clamping, so dragging on beyond the end of the track sends nothing more.
    if (clamped == mValue) return;
    mValue = clamped;
    update();
    QAccessibleValueChangeEvent event(this, mValue * 100.0);
    QAccessible::updateAccessibility(&event);
    emit valueChanged(mValue);
}

QSize FuiSliderView::sizeHint() const { return {200, 48}; }

QRectF FuiSliderView::trackRect() const {
    // The margin leaves room for the knob at both ends: at width 200 the track runs from 15 to
    // 185. The minimum width of 1 keeps valueAt from dividing by zero in a narrow widget.
    double left = kKnobRadius + 4;
    return QRectF(left, height() / 2.0 - kTrackHeight / 2, std::max(1.0, width() - 2 * left), kTrackHeight);
}

double FuiSliderView::valueAt(double x) const {
    QRectF track = trackRect();
    // May fall outside 0 to 1, since userSetValue clamps: at width 200, x = 100 gives 85 / 170 =
    // 0.5 and x = 0 gives about -0.09.
    return (x - track.left()) / track.width();
}

void FuiSliderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Color::black.qcolor());
    QRectF track = trackRect();
    double knobX = track.left() + mValue * track.width();
    painter.fillRect(QRectF(track.left(), track.top(), knobX - track.left(), track.height()), mMinimumColor);
    painter.fillRect(QRectF(knobX, track.top(), track.right() - knobX, track.height()), mMaximumColor);
    // The outline is the only sign of keyboard focus.
    painter.setPen(hasFocus() ? QPen(Color::accent.qcolor(), 2) : Qt::NoPen);
    painter.setBrush(Color::white.qcolor());
    painter.drawEllipse(QPointF(knobX, height() / 2.0), kKnobRadius, kKnobRadius);
    if (mDragging) {
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(Color::white.qcolor());
        // The label fills the space above the knob: at height 48 that is 24 - 11 = 13 pixels,
        // enough for the 11 pixel font.
        QRectF label(knobX - 24, 0, 48, height() / 2.0 - kKnobRadius);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignBottom, valueText());
    }
}

void FuiSliderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Set before the value changes, so receivers of valueChanged already see isDragging() as true.
    mDragging = true;
    userSetValue(valueAt(event->position().x()));
    // A press on the current value changes nothing in userSetValue, yet the label still has to
    // appear.
    update();
}

void FuiSliderView::mouseMoveEvent(QMouseEvent* event) {
    if (mDragging) userSetValue(valueAt(event->position().x()));
}

void FuiSliderView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    mDragging = false;
    update();
}

void FuiSliderView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // Qt sends this in place of the second press, after the first click has already moved the
    // slider. Leaving the drag off keeps a move with the button still held from pulling the value
    // away again.
    mDragging = false;
    userSetValue(mStartValue);
}

void FuiSliderView::wheelEvent(QWheelEvent* event) {
    QPoint delta = event->angleDelta();
    // Fine-grained devices send parts of a notch, so the rest is carried over: three deltas of 50
    // make 150, which is one step of 0.02 with 30 left. Division truncates towards zero, so both
    // directions behave alike.
    mWheelRemainder += delta.y() != 0 ? delta.y() : -delta.x();
    int notches = mWheelRemainder / kWheelNotch;
    mWheelRemainder -= notches * kWheelNotch;
    if (notches != 0) userSetValue(mValue + notches * kWheelStep);
    event->accept();
}

void FuiSliderView::keyPressEvent(QKeyEvent* event) {
    double step = event->modifiers() & Qt::ShiftModifier ? 0.1 : 0.01;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: userSetValue(mValue - step); break;
    case Qt::Key_Right:
    case Qt::Key_Up: userSetValue(mValue + step); break;
    case Qt::Key_PageDown: userSetValue(mValue - 0.1); break;
    case Qt::Key_PageUp: userSetValue(mValue + 0.1); break;
    case Qt::Key_Home: userSetValue(0); break;
    case Qt::Key_End: userSetValue(1); break;
    // Other keys go to the base, which leaves them unaccepted so that a parent can use them.
    default: QWidget::keyPressEvent(event); return;
    }
}
