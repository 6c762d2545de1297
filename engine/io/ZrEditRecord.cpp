#include "engine/io/ZrEditRecord.h"

#include <exiv2/exiv2.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrPropertyBlocks.h"
#include "engine/io/ZrXmpLimits.h"

namespace {

// A path no file system takes is no original.
constexpr size_t kMaxOriginalBytes = 4096;

// The record's properties, one per field.
struct Keys {
    std::string recipe = std::string("Xmp.") + kZrEditPrefix + ".recipe";
    std::string original = std::string("Xmp.") + kZrEditPrefix + ".original";
    std::string sha256 = std::string("Xmp.") + kZrEditPrefix + ".originalSha256";
};

const Keys& keys() {
    static const Keys recordKeys;
    return recordKeys;
}

// Upper-case digits are refused too. Only the form is checked here, not whether the digest belongs
// to any file.
bool isSha256Hex(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The text of a simple property, none when it is absent or not plain text.
std::optional<std::string> textOf(const Exiv2::XmpData& xmp, const std::string& key) {
    auto found = xmp.findKey(Exiv2::XmpKey(key));
    // An array or a language alternative under the key counts as absent, so the caller reports it
    // like a missing property.
    if (found == xmp.end() || found->typeId() != Exiv2::xmpText) return std::nullopt;
    return found->toString();
}

ZrEditRecordRead failure(std::string reason) { return {std::nullopt, std::move(reason)}; }

}  // namespace

std::string zr::io::xmpWithEditRecord(const std::string& packet, const ZrEditRecord& record, size_t maxBytes) {
    initialiseExiv2();
    try {
        Exiv2::XmpData xmp;
        // An empty packet is no error: the record then becomes the whole XMP. One that cannot be
        // parsed is returned as it came, since encoding the record alone would drop its content.
        if (!packet.empty() && Exiv2::XmpParser::decode(xmp, packet) != 0) return packet;
        // Assigning by key replaces a value already there, so a packet never ends up with two
        // records.
        xmp[keys().recipe] = record.recipe;
        xmp[keys().original] = record.origin.original;
        xmp[keys().sha256] = record.origin.sha256;
        std::string written;
        if (Exiv2::XmpParser::encode(written, xmp) != 0) return packet;
        // The limit applies to the whole serialised packet, not just the record, so the same
        // recipe may fit one photo and not another. Exactly maxBytes still passes.
        if (written.size() > maxBytes) {
            zr::logError("The edit is too long for the file's XMP (%zu bytes, at most %zu); it is not recorded",
                         written.size(), maxBytes);
            return packet;
        }
        return written;
    } catch (const std::exception&) {
        return packet;
    }
}

ZrEditRecordRead readEditRecord(const std::string& path) {
    zr::io::initialiseExiv2();
    ZrMetadata metadata;
    ZrImageInfo info;
    std::string reason;
    if (!readImageInfo(path, info, metadata, &reason)) return failure(reason);
    const std::string& packet = metadata.blocks().xmp;
    if (!metadata.blocks().xmpLeftOut.empty()) return failure(metadata.blocks().xmpLeftOut);
    if (packet.empty()) return failure("the file has no XMP");
    return editRecordFromXmp(packet);
}

ZrEditRecordRead editRecordFromXmp(const std::string& packet) {
    zr::io::initialiseExiv2();
    if (packet.empty()) return failure("the file has no XMP");
    if (std::string refusal = zr::io::xmpRefusal(packet); !refusal.empty()) return failure(refusal);
    try {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, packet) != 0) return failure("the XMP cannot be parsed");
        std::optional<std::string> recipe = textOf(xmp, keys().recipe);
        std::optional<std::string> original = textOf(xmp, keys().original);
        std::optional<std::string> sha256 = textOf(xmp, keys().sha256);
        if (!recipe && !original && !sha256) return failure("no edit is recorded");
        if (!recipe || recipe->empty()) return failure("the recorded edit has no recipe");
        if (recipe->size() > kZrMaxRecordedRecipeBytes) return failure("the recorded recipe is too long");
        if (!original || original->empty() || original->size() > kMaxOriginalBytes)
            return failure("the recorded edit names no original");
        if (!sha256 || !isSha256Hex(*sha256)) return failure("the recorded edit has no valid fingerprint");
        return {ZrEditRecord{*recipe, {*original, *sha256}}, {}};
    } catch (const std::exception&) {
        return failure("the XMP cannot be parsed");
    }
}
