/*
 * Paints its background from the palette, except when the colour is fully transparent, and emits
 * resized after the base has handled the resize.
 */
#include "app/fui/FuiPanel.h"

FuiPanel::FuiPanel(QWidget* parent) : QWidget(parent) {}

void FuiPanel::setBackground(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    setAutoFillBackground(color.alpha() != 0);
}

void FuiPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}
