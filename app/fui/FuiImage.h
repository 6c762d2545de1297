#pragma once

// The tools' image assets by name.

#include <QIcon>
#include <QImage>
#include <QString>

// The icon asset of this name (a scalable drawing, sharp at any pixel ratio); a null icon when
// there is none.
QIcon fuiIcon(const QString& name);

// The picture asset of this name (the effect thumbnails); null when there is none.
QImage fuiPicture(const QString& name);
