/*
 * Loads icons and pictures from the application's built-in resources by bare name.
 */
#include "app/fui/FuiImage.h"

#include <QFile>

QIcon fuiIcon(const QString& name) {
    QString path = ":/fui/icons/" + name + ".svg";
    if (!QFile::exists(path)) return {};
    return QIcon(path);
}

QImage fuiPicture(const QString& name) {
    // Decoded once: every waiting thumbnail cell shows the placeholder.
    static const QImage placeholder(":/fui/thumbs/thumb_placeholder.png");
    // QImage shares its pixels between copies, so returning the placeholder copies no picture
    // data.
    if (name == QLatin1String("thumb_placeholder")) return placeholder;
    return QImage(":/fui/thumbs/" + name + ".png");
}
