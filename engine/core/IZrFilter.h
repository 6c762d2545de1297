#pragma once

// The filter interface. A filter declares each argument once, as a field:
//
//     ZrFloatArg val{*this, "val", 0.5f};
//     ZrIntArg dir{*this, "dir", 0};
//
// Parsing (reset every field to its default, then read each by name in declaration order), the
// command line's listing and recipes all read those declarations. Integer arguments are read
// with getInt, all others with getFloat. A filter that must validate overrides validateArgs
// (or parseArgs, when it needs to know whether a name was present).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    virtual double number() const = 0;
    virtual void reset() = 0;
    // Reads the value by name; false (value unchanged) when the name is absent.
    virtual bool read(const ZrFilterArgs& args) = 0;

protected:
    ZrArg(IZrFilter& owner, const char* name, ZrArgType type, double defaultValue);

private:
    const char* mName;
    ZrArgType mType;
    double mDefault;
};

class ZrFloatArg final : public ZrArg {
public:
    ZrFloatArg(IZrFilter& owner, const char* name, float defaultValue)
        : ZrArg(owner, name, ZrArgType::Float, defaultValue), mValue(defaultValue) {}
    operator float() const { return mValue; }
    float get() const { return mValue; }
    void set(float value) { mValue = value; }
    double number() const override { return mValue; }
    void reset() override { mValue = static_cast<float>(defaultValue()); }
    bool read(const ZrFilterArgs& args) override { return args.getFloat(name(), mValue); }

private:
    float mValue;
};

class ZrIntArg final : public ZrArg {
public:
    ZrIntArg(IZrFilter& owner, const char* name, int32_t defaultValue)
        : ZrArg(owner, name, ZrArgType::Int, defaultValue), mValue(defaultValue) {}
    operator int32_t() const { return mValue; }
    int32_t get() const { return mValue; }
    void set(int32_t value) { mValue = value; }
    double number() const override { return mValue; }
    void reset() override { mValue = static_cast<int32_t>(defaultValue()); }
    bool read(const ZrFilterArgs& args) override { return args.getInt(name(), mValue); }

private:
    int32_t mValue;
};

class IZrFilter {
public:
    IZrFilter() = default;
    IZrFilter(const IZrFilter&) = delete;
    IZrFilter& operator=(const IZrFilter&) = delete;
    virtual ~IZrFilter() = default;

    // Resets every argument to its default, reads each declared argument, then validates.
    virtual bool parseArgs(const ZrFilterArgs& args);
    virtual void render(ZrEnv& env, int src, int dst) = 0;
    // The size of the result for an input of texture src's size; by default src's size.
    virtual ZrSize outputSize(ZrEnv& env, int src);
    // One information line for the stack dump.
    virtual void print();
    // A short text for the track string; empty by default.
    virtual std::string trackInfo();

    // The declared arguments in declaration order.
    const std::vector<ZrArg*>& declaredArgs() const { return mArgs; }

    std::string name;
    // The arguments last read, as given: what a recipe of the stack repeats.
    ZrFilterArgsMap givenArgs;

protected:
    // Called by parseArgs after reading; return false (after logging) to reject.
    virtual bool validateArgs() { return true; }
    void resetArgs();

    // The single pass every simple filter starts with: opaque black clear colour, the program
    // with the given (or default) vertex shader and blending off, src bound as texture 0, the
    // size uniforms from src.
    static void setupPass(ZrEnv& env, int src, const std::string& program,
                          const std::optional<std::string>& vertexShader = std::nullopt);

private:
    friend class ZrArg;
    std::vector<ZrArg*> mArgs;
};

using ZrFilterPtr = std::unique_ptr<IZrFilter>;
