#include "app/fui/FuiImage.h"

#include <QFile>

QImage fuiImage(const ZrImage& image) {
    if (!image.bytes || image.width <= 0 || image.height <= 0 || image.channels != 4) return {};
    return QImage(image.bytes.get(), image.width, image.height, image.bytesPerRow(), QImage::Format_ARGB32).copy();
}

QIcon fuiIcon(const QString& name) {
    QString path = ":/fui/icons/" + name + ".svg";
    if (!QFile::exists(path)) return {};
    return QIcon(path);
}

QImage fuiPicture(const QString& name) { return QImage(":/fui/thumbs/" + name + ".png"); }
