#include "engine/core/ZrFilterArgs.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// A text value reads as the number it spells, as a platform number object would.
double numberOf(const ZrArgValue& value) {
    if (const double* number = std::get_if<double>(&value)) return *number;
    // strtod reads the leading number and ignores the rest: "12px" gives 12, and text without a
    // number gives 0.
    return std::strtod(std::get<std::string>(value).c_str(), nullptr);
}

// Cuts toward zero, so -2.7 gives -2. 0xFF000000 (4278190080) becomes -16777216, the same 32 bits,
// while 5e9 lies past the unsigned range and ends at 2147483647.
int32_t truncatedInt(double number) {
    // NaN would fail every comparison below and reach the last cast, which is undefined for it.
    if (std::isnan(number)) return 0;
    double truncated = std::trunc(number);
    // Colours arrive as unsigned 0xAARRGGBB numbers; they keep their 32 bits.
    if (truncated > static_cast<double>(std::numeric_limits<int32_t>::max()) &&
        truncated <= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return static_cast<int32_t>(static_cast<uint32_t>(truncated));
    if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(truncated);
}

}  // namespace

bool ZrFilterArgs::getNumber(const std::string& name, double& value) const {
    float real = 0;
    if (!getFloat(name, real)) return false;
    value = real;
    return true;
}

// Skips the narrowing of the base version, so a stored 0.1 comes back as 0.1 and not as about
// 0.100000001.
bool ZrFilterArgsDict::getNumber(const std::string& name, double& value) const {
    auto found = mValues.find(name);
    if (found == mValues.end()) return false;
    value = numberOf(found->second);
    return true;
}

void ZrFilterArgsDict::setInt(const std::string& name, int32_t value) {
    mValues[name] = static_cast<double>(value);
}

void ZrFilterArgsDict::setFloat(const std::string& name, float value) {
    mValues[name] = static_cast<double>(value);
}

void ZrFilterArgsDict::setString(const std::string& name, const std::string& value) {
    mValues[name] = value;
}

bool ZrFilterArgsDict::getInt(const std::string& name, int32_t& value) const {
    auto found = mValues.find(name);
    if (found == mValues.end()) return false;
    value = truncatedInt(numberOf(found->second));
    return true;
}

bool ZrFilterArgsDict::getFloat(const std::string& name, float& value) const {
    auto found = mValues.find(name);
    if (found == mValues.end()) return false;
    value = static_cast<float>(numberOf(found->second));
    return true;
}

bool ZrFilterArgsDict::getString(const std::string& name, std::string& value) const {
    auto found = mValues.find(name);
    if (found == mValues.end()) return false;
    if (const std::string* text = std::get_if<std::string>(&found->second)) {
        value = *text;
    } else {
        double number = std::get<double>(found->second);
        // Whole numbers print without decimals, 3.0 as "3" but 2.5 as "2.500000". The 1e15 limit
        // keeps infinity and huge values away from the integer cast.
        value = number == std::trunc(number) && std::abs(number) < 1e15
                    ? std::to_string(static_cast<long long>(number))
                    : std::to_string(number);
    }
    return true;
}

std::vector<std::string> ZrFilterArgsDict::names() const {
    std::vector<std::string> names;
    names.reserve(mValues.size());
    for (const auto& [name, value] : mValues) names.push_back(name);
    return names;
}
