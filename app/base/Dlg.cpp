/*
 * Supplies what the dialogs share: font, label and button styling, the rounded black background
 * and placement in the view. A dialog is a child widget of that view and watches it through an
 * event filter, so a resize of the view calls the subclass's relayout, which is expected to
 * compute a size and place the contents.
 */
#include "app/base/Dlg.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "app/base/Color.h"
#include "app/base/Dim.h"

namespace {

constexpr int kFontPoints = 20;

}  // namespace

Dlg::Dlg(DlgDelegate* owner, QWidget* view) : QWidget(view), delegate(owner) {
    QFont font = this->font();
    font.setPointSize(kFontPoints);
    setFont(font);
    view->installEventFilter(this);
}

void Dlg::centre(QSize size) {
    QWidget* view = parentWidget();
    setGeometry((view->width() - size.width()) / 2, (view->height() - size.height()) / 2, size.width(), size.height());
}

QLabel* Dlg::makeLabel(const QString& text) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    label->setStyleSheet("color: white; background: transparent;");
    return label;
}

QPushButton* Dlg::makeButton(const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setFlat(true);
    // With autoDefault set, a focused button is clicked by Enter as well as by Space.
    button->setAutoDefault(true);
    button->setAccessibleName(text);
    QFont font = this->font();
    font.setBold(true);
    button->setFont(font);
    button->setStyleSheet(QString("QPushButton { color: white; background: transparent; border: none; }"
                                  "QPushButton:pressed { color: %1; }"
                                  "QPushButton:focus { text-decoration: underline; }")
                              .arg(Color::touched.qcolor().name()));
    return button;
}

void Dlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The corners outside this path stay unpainted, so the view shows through them.
    shape.addRoundedRect(QRectF(rect()), Dim::cornerRadius, Dim::cornerRadius);
    painter.fillPath(shape, Color::black.qcolor());
}

bool Dlg::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: the base class's result goes back, and the view still handles
    // its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, event);
}
