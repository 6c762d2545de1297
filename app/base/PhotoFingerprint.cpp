#include "app/base/PhotoFingerprint.h"

#include <memory>

#include "app/base/PhotoFile.h"

QString photoFingerprint(const QString& path) {
    constexpr qint64 kBlock = 1 << 20;
    PhotoFile file(path);
    if (!file.isOpen()) return {};
    std::unique_ptr<char[]> block(new char[kBlock]);
    PhotoFingerprint fingerprint;
    qint64 got = 0;
    while ((got = file.read(block.get(), kBlock)) > 0) fingerprint.add(block.get(), got);
    return got < 0 ? QString() : fingerprint.hex();
}
