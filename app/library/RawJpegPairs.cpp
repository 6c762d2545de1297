#include "app/library/RawJpegPairs.h"

#include <algorithm>
#include <string>

#include <QHash>

#include "engine/io/ZrImageIO.h"

namespace {

const std::vector<std::string>& extensionsOf(const char* format) {
    static const std::vector<std::string> none;
    for (const ZrFileFormat& entry : zrFileFormats())
        if (entry.name == format) return entry.extensions;
    return none;
}

// The extension's row, by the path's last dot in its last component.
bool hasExtensionOf(const QString& path, const std::vector<std::string>& extensions, qsizetype* dot) {
    const qsizetype at = path.lastIndexOf('.');
    if (at <= 0 || path.indexOf('/', at) >= 0) return false;
    const QString extension = path.mid(at).toLower();
    for (const std::string& candidate : extensions)
        if (extension == QLatin1String(candidate.c_str())) {
            *dot = at;
            return true;
        }
    return false;
}

}  // namespace

void foldRawJpegPairs(std::vector<Photo>& photos) {
    const std::vector<std::string>& raw = extensionsOf("raw");
    const std::vector<std::string>& jpeg = extensionsOf("jpeg");
    // The raw files by their paths without the extension.
    QHash<QString, size_t> raws;
    for (size_t i = 0; i < photos.size(); ++i) {
        qsizetype dot = 0;
        if (hasExtensionOf(photos[i].path, raw, &dot)) raws.insert(photos[i].path.left(dot), i);
    }
    if (raws.isEmpty()) return;
    std::vector<bool> twin(photos.size(), false);
    for (size_t i = 0; i < photos.size(); ++i) {
        qsizetype dot = 0;
        if (!hasExtensionOf(photos[i].path, jpeg, &dot)) continue;
        auto found = raws.constFind(photos[i].path.left(dot));
        if (found == raws.constEnd()) continue;
        twin[i] = true;
        photos[*found].withJpeg = true;
    }
    size_t kept = 0;
    for (size_t i = 0; i < photos.size(); ++i)
        if (!twin[i]) photos[kept++] = std::move(photos[i]);
    photos.resize(kept);
}
