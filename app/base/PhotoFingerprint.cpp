/*
 * Hashes the open file in chunks through the device, so a large photo is never held whole in
 * memory.
 */
#include "app/base/PhotoFingerprint.h"

#include <QCryptographicHash>
#include <QFile>

QString photoFingerprint(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}
