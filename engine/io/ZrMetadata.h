#pragma once

#include <optional>
#include <string>

#include "engine/io/ZrProperties.h"

// Holds at most one property dictionary of the loaded file, always its own deep copy. Every
// operation except setProperties does nothing when no dictionary is held.
class ZrMetadata {
public:
    virtual ~ZrMetadata() = default;

    // Releases the held dictionary; with a dictionary, holds a deep copy of it.
    void setProperties(const ZrProperties* properties);
    const ZrProperties* properties() const { return mProperties ? &*mProperties : nullptr; }

    // "Orientation", 1 when there is no dictionary or no such key.
    int orientation() const;
    void setOrientation(int orientation);
    void setPixelSize(int width, int height);
    // Sets "{Exif}" / "DateTimeDigitized" only when an "{Exif}" sub-dictionary exists.
    void setDateTimeDigitized(const std::string& text);

private:
    std::optional<ZrProperties> mProperties;
};
