#include "app/library/RawJpegPairs.h"

#include <algorithm>
#include <optional>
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

// The raw files by their paths without the extension.
QHash<QString, size_t> rawFiles(const std::vector<Photo>& photos) {
    QHash<QString, size_t> raws;
    for (size_t i = 0; i < photos.size(); ++i) {
        qsizetype dot = 0;
        if (hasExtensionOf(photos[i].path, extensionsOf("raw"), &dot)) raws.insert(photos[i].path.left(dot), i);
    }
    return raws;
}

// The raw file's index for a JPEG that is its twin, else none.
std::optional<size_t> rawTwinOf(const Photo& photo, const QHash<QString, size_t>& raws) {
    qsizetype dot = 0;
    if (!hasExtensionOf(photo.path, extensionsOf("jpeg"), &dot)) return std::nullopt;
    auto found = raws.constFind(photo.path.left(dot));
    if (found == raws.constEnd()) return std::nullopt;
    return *found;
}

}  // namespace

bool hasRawJpegPairs(const std::vector<Photo>& photos) {
    const QHash<QString, size_t> raws = rawFiles(photos);
    if (raws.isEmpty()) return false;
    return std::any_of(photos.begin(), photos.end(), [&](const Photo& photo) { return rawTwinOf(photo, raws).has_value(); });
}

void foldRawJpegPairs(std::vector<Photo>& photos) {
    const QHash<QString, size_t> raws = rawFiles(photos);
    if (raws.isEmpty()) return;
    std::vector<bool> twin(photos.size(), false);
    for (size_t i = 0; i < photos.size(); ++i) {
        std::optional<size_t> raw = rawTwinOf(photos[i], raws);
        if (!raw) continue;
        twin[i] = true;
        photos[*raw].withJpeg = true;
    }
    size_t kept = 0;
    for (size_t i = 0; i < photos.size(); ++i)
        if (!twin[i]) photos[kept++] = std::move(photos[i]);
    photos.resize(kept);
}
