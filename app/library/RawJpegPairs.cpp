#include "app/library/RawJpegPairs.h"

#include <string>

#include <QHash>
#include <QStringView>

#include "engine/io/ZrImageIO.h"

namespace {

const std::vector<std::string>& extensionsOf(const char* format) {
    static const std::vector<std::string> none;
    for (const ZrFileFormat& entry : zrFileFormats())
        if (entry.name == format) return entry.extensions;
    return none;
}

// The position of the path's extension (its last dot, in its last component) when it is one of
// extensions, without regard to case; else -1.
qsizetype extensionAt(const QString& path, const std::vector<std::string>& extensions) {
    const qsizetype at = path.lastIndexOf('.');
    if (at <= 0 || path.indexOf('/', at) >= 0) return -1;
    const QStringView extension = QStringView(path).mid(at);
    for (const std::string& candidate : extensions)
        if (extension.compare(QLatin1String(candidate.c_str()), Qt::CaseInsensitive) == 0) return at;
    return -1;
}

}  // namespace

std::optional<std::vector<Photo>> foldedRawJpegPairs(const std::vector<Photo>& photos) {
    const std::vector<std::string>& raw = extensionsOf("raw");
    const std::vector<std::string>& jpeg = extensionsOf("jpeg");
    // The raw files by their paths without the extension.
    QHash<QStringView, size_t> raws;
    for (size_t i = 0; i < photos.size(); ++i)
        if (const qsizetype dot = extensionAt(photos[i].path, raw); dot >= 0)
            raws.insert(QStringView(photos[i].path).left(dot), i);
    if (raws.isEmpty()) return std::nullopt;
    std::vector<bool> twin(photos.size(), false);
    std::vector<bool> paired(photos.size(), false);
    bool any = false;
    for (size_t i = 0; i < photos.size(); ++i) {
        const qsizetype dot = extensionAt(photos[i].path, jpeg);
        if (dot < 0) continue;
        auto found = raws.constFind(QStringView(photos[i].path).left(dot));
        if (found == raws.constEnd()) continue;
        twin[i] = true;
        paired[*found] = true;
        any = true;
    }
    if (!any) return std::nullopt;
    std::vector<Photo> folded;
    folded.reserve(photos.size());
    for (size_t i = 0; i < photos.size(); ++i) {
        if (twin[i]) continue;
        folded.push_back(photos[i]);
        if (paired[i]) folded.back().withJpeg = true;
    }
    return folded;
}
