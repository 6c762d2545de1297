#pragma once

#include <cstdint>
#include <vector>

#include <QImage>

#include "base/ZrImage.h"

class ZrPixelConversion;

// The engine's image as a QImage (Format_ARGB32) sharing its bytes, which stay alive as long as
// the QImage or any copy of it does. A null QImage for an empty image.
QImage toQImage(const ZrImage& image);

// Converts the colours of an image of 32-bit pixels (ARGB32 or RGB32, which are B, G, R, A bytes
// in memory here) in place from one ICC profile to another, empty ones being sRGB. False, with the
// image unchanged, for another format or a profile that cannot be read.
bool convertImageColors(QImage& image, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to);
// The same with a conversion made once for many images.
bool convertImageColors(QImage& image, const ZrPixelConversion& conversion);
