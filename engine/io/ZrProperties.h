#pragma once

// The property dictionary of an image file: text keys to an integer, a real, a text or a nested
// dictionary. Top level: "Orientation", "PixelWidth", "PixelHeight"; sub-dictionaries "{Exif}",
// "{TIFF}", "{GPS}" and others named like them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class ZrProperties;
using ZrPropertyValue = std::variant<int64_t, double, std::string, std::shared_ptr<ZrProperties>>;

class ZrProperties {
public:
    using Map = std::map<std::string, ZrPropertyValue>;

    // A deep copy: nested dictionaries are copied too, never shared.
    ZrProperties deepCopy() const;

    bool contains(const std::string& key) const { return mValues.count(key) != 0; }
    const ZrPropertyValue* find(const std::string& key) const;
    void set(const std::string& key, ZrPropertyValue value) { mValues[key] = std::move(value); }
    void erase(const std::string& key) { mValues.erase(key); }
    // The nested dictionary under key, or nullptr.
    const ZrProperties* child(const std::string& key) const;
    // The integer value under key (a real is truncated), or none.
    std::optional<int64_t> integer(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;

    const Map& values() const { return mValues; }
    bool empty() const { return mValues.empty(); }

private:
    Map mValues;
};
