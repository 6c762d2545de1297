/*
 * Renders a named SVG into a square, transparent pixmap sized in device pixels; an SVG that fails
 * to load leaves the pixmap fully transparent.
 */
#include "app/base/Assets.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap assetPixmap(const QString& name, int side, qreal devicePixelRatio) {
    QSvgRenderer renderer(":/assets/" + name + ".svg");
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
