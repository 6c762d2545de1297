#include "app/library/PhotoFormats.h"

#include <array>
#include <string>
#include <string_view>

namespace {

// No codec reads them; they are photos all the same.
constexpr std::array<std::string_view, 7> kCameraRawExtensions{".dng", ".cr2", ".cr3", ".nef",
                                                               ".arw", ".orf", ".rw2"};

bool isReadExtension(const std::string& extension) {
    for (const ZrFileFormat& format : zrFileFormats())
        for (const std::string& listed : format.extensions)
            if (listed == extension) return true;
    return false;
}

bool isCameraRawExtension(const std::string& extension) {
    for (std::string_view raw : kCameraRawExtensions)
        if (raw == extension) return true;
    return false;
}

}  // namespace

bool isListedPhotoName(const QString& fileName) {
    qsizetype dot = fileName.lastIndexOf('.');
    if (dot <= 0) return false;
    // The table's extensions are lower case; a name's are matched in any case.
    std::string extension = fileName.mid(dot).toLower().toStdString();
    return isReadExtension(extension) || isCameraRawExtension(extension);
}

QString editableExtension(const QByteArray& head) {
    const ZrFileFormat* format = zrFormatOf(head.constData(), size_t(head.size()));
    if (!format || format->written.empty()) return {};
    const std::string named = "." + format->name;
    for (const std::string& written : format->written)
        if (written == named) return QString::fromStdString(format->name);
    return QString::fromStdString(format->written.front().substr(1));
}
