/*
 * Two independent tests of a file: its name against a fixed list of extensions, and its first
 * bytes against a table of signatures that also gives the extension for the editor's copy.
 */
#include "app/library/PhotoFormats.h"

#include <array>
#include <string_view>

namespace {

// Decodable photos, plus camera RAW files: listed so the library is complete, refused on open.
constexpr std::array<std::string_view, 19> kListedExtensions{"jpg", "jpeg", "jpe",  "png", "heic", "heif", "avif",
                                                             "tif", "tiff", "webp", "bmp", "gif",  "dng",  "cr2",
                                                             "cr3", "nef",  "arw",  "orf", "rw2"};

// A byte pattern expected at a fixed offset. The view takes its length from the literal's
// terminator, so a pattern containing a zero byte would be cut short.
struct Signature {
    int offset;
    std::string_view bytes;
    const char* extension;
};

// The HEIF brands are those of still images; an AVIF ("avif") is not taken for HEIC.
constexpr std::array<Signature, 7> kEditableSignatures{{
    {0, "\xFF\xD8\xFF", "jpeg"},
    {0, "\x89PNG\r\n\x1A\n", "png"},
    {4, "ftypheic", "heic"},
    {4, "ftypheix", "heic"},
    {4, "ftypheim", "heic"},
    {4, "ftypheis", "heic"},
    {4, "ftypmif1", "heic"},
}};

}  // namespace

bool isListedPhotoName(const QString& fileName) {
    qsizetype dot = fileName.lastIndexOf('.');
    // A dot at position 0 starts a hidden file's name, so ".jpg" is refused, as is a name without
    // a dot.
    if (dot <= 0) return false;
    QByteArray extension = fileName.mid(dot + 1).toLower().toLatin1();
    std::string_view name(extension.constData(), static_cast<size_t>(extension.size()));
    for (std::string_view listed : kListedExtensions)
        if (listed == name) return true;
    return false;
}

QString editableExtension(const QByteArray& head) {
    std::string_view data(head.constData(), static_cast<size_t>(head.size()));
    for (const Signature& signature : kEditableSignatures) {
        // This must come before substr, which throws when the offset lies past the end, as with 3
        // bytes and offset 4.
        if (data.size() < signature.offset + signature.bytes.size()) continue;
        if (data.substr(static_cast<size_t>(signature.offset), signature.bytes.size()) == signature.bytes)
            return QString::fromLatin1(signature.extension);
    }
    return {};
}
