#pragma once

// The preview's content turned by a quarter while a phone is held sideways: the view the engine
// draws into and the crop works in has the widget's sides swapped and is turned about the
// widget's centre, so that it covers the same area on screen. Positive degrees turn clockwise.

#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace edit {

struct ViewRotation {
    double degrees = 0;  // 0, 90 or -90

    bool swapsSides() const { return degrees == 90 || degrees == -90; }
    QSizeF viewSize(QSizeF widget) const { return swapsSides() ? widget.transposed() : widget; }
    // From the view's points to the widget's.
    QTransform toWidget(QSizeF widget) const {
        QSizeF view = viewSize(widget);
        QTransform transform;
        transform.translate(widget.width() / 2, widget.height() / 2);
        transform.rotate(degrees);
        transform.translate(-view.width() / 2, -view.height() / 2);
        return transform;
    }
    QPointF toView(QPointF widgetPoint, QSizeF widget) const { return toWidget(widget).inverted().map(widgetPoint); }
    // A movement on screen as a movement in the view.
    QPointF vectorToView(QPointF widgetVector) const {
        QTransform turn;
        turn.rotate(-degrees);
        return turn.map(widgetVector);
    }
};

}  // namespace edit
