#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

// A named argument value as the application and recipes pass it: a number or a text.
using ZrArgValue = std::variant<double, std::string>;
using ZrFilterArgsMap = std::map<std::string, ZrArgValue>;

// Abstract source of named filter arguments. A get leaves its target untouched and returns
// false when the name is absent.
class ZrFilterArgs {
public:
    virtual ~ZrFilterArgs() = default;

    virtual void setInt(const std::string& name, int32_t value) = 0;
    virtual void setFloat(const std::string& name, float value) = 0;
    virtual void setString(const std::string& name, const std::string& value) = 0;

    virtual bool getInt(const std::string& name, int32_t& value) const = 0;
    virtual bool getFloat(const std::string& name, float& value) const = 0;
    virtual bool getString(const std::string& name, std::string& value) const = 0;
    // Every name present, so that a reader can refuse the ones it does not know.
    virtual std::vector<std::string> names() const = 0;

    // The value as the caller gave it, before conversion to 32 bits, so that a refusal can
    // name what was written; by default the 32-bit real.
    virtual bool getNumber(const std::string& name, double& value) const;
};

// Arguments held as a deep copy of a dictionary. Integer reads truncate; real reads are 32-bit.
class ZrFilterArgsDict : public ZrFilterArgs {
public:
    ZrFilterArgsDict() = default;
    explicit ZrFilterArgsDict(ZrFilterArgsMap values) : mValues(std::move(values)) {}

    void setInt(const std::string& name, int32_t value) override;
    void setFloat(const std::string& name, float value) override;
    void setString(const std::string& name, const std::string& value) override;

    bool getInt(const std::string& name, int32_t& value) const override;
    bool getFloat(const std::string& name, float& value) const override;
    bool getString(const std::string& name, std::string& value) const override;
    std::vector<std::string> names() const override;
    bool getNumber(const std::string& name, double& value) const override;

    const ZrFilterArgsMap& values() const { return mValues; }

private:
    ZrFilterArgsMap mValues;
};
