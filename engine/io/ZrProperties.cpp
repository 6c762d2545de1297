/*
 * Lookups into the dictionary go through find, whose null result the typed getters turn into a
 * null pointer or an empty optional, so a missing key and a value of another type look the same to
 * callers. Pointers handed out point into this object's own storage.
 */
#include "engine/io/ZrProperties.h"

#include <cmath>

ZrProperties ZrProperties::deepCopy() const {
    ZrProperties copy;
    for (const auto& [key, value] : mValues) {
        if (const auto* nested = std::get_if<std::shared_ptr<ZrProperties>>(&value)) {
            // Copying the variant alone would copy the shared_ptr and leave both dictionaries
            // editing one nested object. A null pointer stays null.
            copy.mValues[key] = *nested ? std::make_shared<ZrProperties>((*nested)->deepCopy())
                                        : std::shared_ptr<ZrProperties>();
        } else {
            copy.mValues[key] = value;
        }
    }
    return copy;
}

const ZrPropertyValue* ZrProperties::find(const std::string& key) const {
    auto found = mValues.find(key);
    return found == mValues.end() ? nullptr : &found->second;
}

const ZrProperties* ZrProperties::child(const std::string& key) const {
    const ZrPropertyValue* value = find(key);
    if (!value) return nullptr;
    const auto* nested = std::get_if<std::shared_ptr<ZrProperties>>(value);
    return nested ? nested->get() : nullptr;
}

std::optional<int64_t> ZrProperties::integer(const std::string& key) const {
    const ZrPropertyValue* value = find(key);
    if (!value) return std::nullopt;
    if (const auto* number = std::get_if<int64_t>(value)) return *number;
    if (const auto* real = std::get_if<double>(value)) {
        // Casting NaN or an infinity to an integer is undefined. Finite reals truncate toward
        // zero: 2.9 gives 2, -2.9 gives -2.
        if (!std::isfinite(*real)) return std::nullopt;
        return static_cast<int64_t>(*real);
    }
    return std::nullopt;
}

std::optional<std::string> ZrProperties::text(const std::string& key) const {
    const ZrPropertyValue* value = find(key);
    if (!value) return std::nullopt;
    if (const auto* string = std::get_if<std::string>(value)) return *string;
    return std::nullopt;
}
