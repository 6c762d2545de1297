#pragma once

// The interface pictures, one SVG per asset name in the resources (":/assets/<name>.svg"),
// drawn at the size asked for and the screen's pixel ratio.

#include <QPixmap>
#include <QString>

QPixmap assetPixmap(const QString& name, int side, qreal devicePixelRatio = 1.0);
