#pragma once

// The filter interface. A filter declares each argument once, as a field with its default,
// what it accepts and what it means:
//
//     ZrFloatArg val{*this, "val", 0.5f, {ZrArgRange::interval(0, 1), 0.0, "", "strength"}};
//     ZrIntArg dir{*this, "dir", 0, {ZrArgRange::oneOf(flipChoices), 0.0, "", "direction"}};
//
// Parsing (reset every field to its default, read each by name in declaration order, check),
// the command line's listing, recipes and the sliders all read those declarations. Integer
// arguments are read with getInt, all others with getFloat. A filter with a rule that joins
// several arguments overrides argsProblem.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/ZrArgDecl.h"
#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterArgs.h"

class IZrFilter;

enum class ZrArgType { Int, Float };

class ZrArg {
public:
    ZrArg(const ZrArg&) = delete;
    ZrArg& operator=(const ZrArg&) = delete;
    virtual ~ZrArg() = default;

    const char* name() const { return mName; }
    ZrArgType type() const { return mType; }
    double defaultValue() const { return mDefault; }
    const ZrArgInfo& info() const { return mInfo; }
    virtual double number() const = 0;
    virtual void reset() = 0;
    // Reads the value by name; false (value unchanged) when the name is absent.
    virtual bool read(const ZrFilterArgs& args) = 0;
    // Whether the last parse found the name in its source.
    bool given() const { return mGiven; }

    // Why the value, as the caller wrote it (before any conversion to the field's type), is
    // refused: not finite as a 32-bit real, not a whole 32-bit number for an integer, or
    // outside the declared range. Empty when it is accepted.
    std::string problemWith(double value) const;

protected:
    ZrArg(IZrFilter& owner, const char* name, ZrArgType type, double defaultValue, ZrArgInfo info);
    void setGiven(bool given) { mGiven = given; }

private:
    const char* mName;
    ZrArgType mType;
    double mDefault;
    ZrArgInfo mInfo;
    bool mGiven = false;
};

class ZrFloatArg final : public ZrArg {
public:
    ZrFloatArg(IZrFilter& owner, const char* name, float defaultValue, ZrArgInfo info)
        : ZrArg(owner, name, ZrArgType::Float, defaultValue, std::move(info)),
          mValue(defaultValue) {}
    operator float() const { return mValue; }
    float get() const { return mValue; }
    void set(float value) { mValue = value; }
    double number() const override { return mValue; }
    void reset() override { mValue = static_cast<float>(defaultValue()); }
    bool read(const ZrFilterArgs& args) override {
        setGiven(args.getFloat(name(), mValue));
        return given();
    }

private:
    float mValue;
};

class ZrIntArg final : public ZrArg {
public:
    ZrIntArg(IZrFilter& owner, const char* name, int32_t defaultValue, ZrArgInfo info)
        : ZrArg(owner, name, ZrArgType::Int, defaultValue, std::move(info)), mValue(defaultValue) {}
    operator int32_t() const { return mValue; }
    int32_t get() const { return mValue; }
    void set(int32_t value) { mValue = value; }
    double number() const override { return mValue; }
    void reset() override { mValue = static_cast<int32_t>(defaultValue()); }
    bool read(const ZrFilterArgs& args) override {
        setGiven(args.getInt(name(), mValue));
        return given();
    }

private:
    int32_t mValue;
};

class IZrFilter {
public:
    IZrFilter() = default;
    IZrFilter(const IZrFilter&) = delete;
    IZrFilter& operator=(const IZrFilter&) = delete;
    virtual ~IZrFilter() = default;

    // readArgs, logging the reason of a refusal.
    virtual bool parseArgs(const ZrFilterArgs& args);
    // Resets every argument to its default, reads each declared argument and checks the values
    // against the declarations and the filter's own rules. Returns why the arguments are
    // refused (every argument is back at its default then), or empty. A name the filter does
    // not declare is refused, named with the filter.
    std::string readArgs(const ZrFilterArgs& args);
    virtual void render(ZrEnv& env, int src, int dst) = 0;
    // The size of the result for an input of texture src's size; by default src's size.
    virtual ZrSize outputSize(ZrEnv& env, int src);
    // One information line for the stack dump.
    virtual void print();
    // A short text for the track string; empty by default.
    virtual std::string trackInfo();

    // The declared arguments in declaration order.
    const std::vector<ZrArg*>& declaredArgs() const { return mArgs; }
    // One line: what the filter does.
    virtual const char* meaning() const = 0;

    std::string name;
    // The arguments last read, as given: what a recipe of the stack repeats.
    ZrFilterArgsMap givenArgs;

protected:
    // Called after reading, once every value is finite and a whole number where it must be;
    // returns why the filter refuses the arguments (a rule its declarations cannot state), or
    // empty. It may also settle values (clamp a rounding excess, normalise an angle).
    virtual std::string argsProblem() { return {}; }
    void resetArgs();

    // The single pass every simple filter starts with: opaque black clear colour, the program
    // with the given (or default) vertex shader and blending off, src bound as texture 0, the
    // size uniforms from src.
    static void setupPass(ZrEnv& env, int src, const std::string& program,
                          const std::optional<std::string>& vertexShader = std::nullopt);

private:
    friend class ZrArg;
    // Why a given name is refused: the first one no argument is declared under; empty if none.
    std::string unknownArgProblem(const ZrFilterArgs& args) const;

    std::vector<ZrArg*> mArgs;
};

using ZrFilterPtr = std::unique_ptr<IZrFilter>;
