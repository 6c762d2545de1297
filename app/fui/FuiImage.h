#pragma once

// Pictures of the tools: the engine's images as QImage, and the image assets by name.

#include <QIcon>
#include <QImage>
#include <QString>

#include "engine/core/ZrImage.h"

// A copy of the engine's 8-bit BGRA image as Format_ARGB32; null for an empty image.
QImage fuiImage(const ZrImage& image);

// The icon asset of this name (a scalable drawing, sharp at any pixel ratio); a null icon when
// there is none.
QIcon fuiIcon(const QString& name);

// The picture asset of this name (the effect thumbnails); null when there is none.
QImage fuiPicture(const QString& name);
