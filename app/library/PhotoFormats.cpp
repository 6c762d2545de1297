#include "app/library/PhotoFormats.h"

#include <string>
#include <string_view>

namespace {

// Camera raw files are never written: an edit of one is kept as a JPEG beside it.
constexpr std::string_view kCameraRawFormat = "raw";
constexpr char kCameraRawEditExtension[] = "jpeg";

bool isReadExtension(const std::string& extension) {
    for (const ZrFileFormat& format : zrFileFormats())
        for (const std::string& listed : format.extensions)
            if (listed == extension) return true;
    return false;
}

}  // namespace

bool isListedPhotoName(const QString& fileName) {
    qsizetype dot = fileName.lastIndexOf('.');
    if (dot <= 0) return false;
    // The table's extensions are lower case; a name's are matched in any case.
    std::string extension = fileName.mid(dot).toLower().toStdString();
    return isReadExtension(extension);
}

QString editableExtension(const QByteArray& head) {
    const ZrFileFormat* format = zrFormatOf(head.constData(), size_t(head.size()));
    if (format && format->name == kCameraRawFormat) return QString::fromLatin1(kCameraRawEditExtension);
    if (!format || format->written.empty()) return {};
    const std::string named = "." + format->name;
    for (const std::string& written : format->written)
        if (written == named) return QString::fromStdString(format->name);
    return QString::fromStdString(format->written.front().substr(1));
}
