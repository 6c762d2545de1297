#include "app/fui/FuiImage.h"

#include <QFile>

QIcon fuiIcon(const QString& name) {
    QString path = ":/fui/icons/" + name + ".svg";
    if (!QFile::exists(path)) return {};
    return QIcon(path);
}

QImage fuiPicture(const QString& name) { return QImage(":/fui/thumbs/" + name + ".png"); }
