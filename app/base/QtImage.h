#pragma once

#include <QImage>

#include "base/ZrImage.h"

// The engine's image as a QImage (Format_ARGB32) sharing its bytes, which stay alive as long as
// the QImage or any copy of it does. A null QImage for an empty image.
QImage toQImage(const ZrImage& image);
