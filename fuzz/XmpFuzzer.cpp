// Arbitrary bytes as the XMP of a photo, read the ways the engine reads it: the bounds checked
// before any parse, the edit record that continuing an edit reads, the packet written back with
// a new record as a save does, and the same bytes as a whole file for the scan that hides an
// oversized packet from Exiv2.

#include <cstdint>
#include <string>

#include "base/ZrLog.h"
#include "engine/io/ZrCodec.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrPropertyBlocks.h"
#include "engine/io/ZrXmpLimits.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zr::setLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string packet(reinterpret_cast<const char*>(data), size);
    const ZrEditRecordRead read = editRecordFromXmp(packet);
    if (read.record && read.record->recipe.empty()) __builtin_trap();
    if (zr::io::xmpRefusal(packet).empty()) {
        const ZrEditRecord record{"{\"filters\":[]}", {"a/b.jpg", std::string(64, 'a')}};
        const std::string written = zr::io::xmpWithEditRecord(packet, record, zr::io::kJpegMaxXmp);
        if (written.size() > zr::io::kJpegMaxXmp && written != packet) __builtin_trap();
    }
    std::string refusal;
    if (const auto hidden = zr::io::withoutOversizedXmp({data, size}, refusal)) {
        if (hidden->size() != size || refusal.empty()) __builtin_trap();
    }
    return 0;
}
