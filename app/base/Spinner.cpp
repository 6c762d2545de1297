/*
 * Draws a busy indicator: a timer advances a step counter and asks for a repaint, and painting
 * derives the frame from that counter and the widget's size. Starting and stopping switch the
 * timer and the visibility together.
 */
#include "app/base/Spinner.h"

#include <QPainter>

namespace {

constexpr int kSpokes = 12;
constexpr int kStepMs = 80;

}  // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setAccessibleName(qtTrId("a11y_busy"));
    mTimer.setInterval(kStepMs);
    connect(&mTimer, &QTimer::timeout, this, [this] {
        mStep = (mStep + 1) % kSpokes;
        update();
    });
}

void Spinner::start() {
    mTimer.start();
    show();
}

void Spinner::stop() {
    mTimer.stop();
    hide();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    qreal radius = std::min(width(), height()) / 2.0;
    for (int i = 0; i < kSpokes; ++i) {
        // Age counts steps since the spoke was brightest: at mStep 0, spoke 0 has alpha 255, spoke
        // 11 (age 1) 240 and spoke 1 (age 11) 90.
        int age = (mStep - i + kSpokes) % kSpokes;
        QColor color(255, 255, 255, 255 - age * 180 / kSpokes);
        painter.setPen(QPen(color, radius / 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.rotate(360.0 / kSpokes);
    }
}
