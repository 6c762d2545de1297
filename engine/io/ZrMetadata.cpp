/*
 * Changes the held dictionary one key at a time. The raw blocks are separate: a new dictionary
 * leaves the earlier ones in place until setBlocks() replaces them.
 */
#include "engine/io/ZrMetadata.h"

void ZrMetadata::setProperties(const ZrProperties* properties) {
    mProperties.reset();
    if (properties)
        mProperties = properties->deepCopy();
    else
        mBlocks = ZrMetadataBlocks{};
}

int ZrMetadata::orientation() const {
    if (!mProperties) return 1;
    return static_cast<int>(mProperties->integer("Orientation").value_or(1));
}

void ZrMetadata::setOrientation(int orientation) {
    if (mProperties) mProperties->set("Orientation", static_cast<int64_t>(orientation));
}

void ZrMetadata::setPixelSize(int width, int height) {
    if (!mProperties) return;
    mProperties->set("PixelWidth", static_cast<int64_t>(width));
    mProperties->set("PixelHeight", static_cast<int64_t>(height));
}

void ZrMetadata::setDateTimeDigitized(const std::string& text) {
    if (!mProperties) return;
    const ZrProperties* exif = mProperties->child("{Exif}");
    if (!exif) return;
    // child() gives read-only access, so the edit goes into a deep copy, which then replaces the
    // old sub-dictionary under the same key.
    auto copy = std::make_shared<ZrProperties>(exif->deepCopy());
    copy->set("DateTimeDigitized", text);
    mProperties->set("{Exif}", copy);
}
