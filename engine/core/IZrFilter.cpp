#include "engine/core/IZrFilter.h"

#include <cmath>
#include <limits>

#include "base/ZrLog.h"

ZrArg::ZrArg(IZrFilter& owner, const char* name, ZrArgType type, double defaultValue,
             ZrArgInfo info)
    : mName(name), mType(type), mDefault(defaultValue), mInfo(std::move(info)) {
    // The list holds a raw pointer into the filter itself; it stays valid because neither ZrArg
    // nor IZrFilter can be copied.
    owner.mArgs.push_back(this);
}

namespace {

// Colours are unsigned 0xAARRGGBB numbers; every other integer is signed.
bool isColour(const ZrArgInfo& info) { return std::string(info.unit) == zr::unit::kColour; }

std::string formProblem(const ZrArg& arg, double value) {
    std::string written = zrNumberText(value);
    if (arg.type() == ZrArgType::Float) {
        // A finite double can still be too large for the field: 1e39 becomes infinity as a float
        // and is refused.
        if (!std::isfinite(static_cast<float>(value)))
            return written + " is not a finite 32-bit number";
        return {};
    }
    double lowest = std::numeric_limits<int32_t>::min();
    double highest = isColour(arg.info()) ? std::numeric_limits<uint32_t>::max()
                                          : std::numeric_limits<int32_t>::max();
    if (!std::isfinite(value) || value != std::trunc(value))
        return written + " is not a whole number";
    if (value < lowest || value > highest)
        return written + " does not fit in 32 bits";
    return {};
}

// A colour may be written signed, as the 32-bit integer it is stored in.
double asWritten(const ZrArg& arg, double value) {
    // Adding 2^32 gives the unsigned number with the same bits: -16777216 becomes 4278190080,
    // which is 0xFF000000. Without it the range check would see a negative colour.
    if (arg.type() == ZrArgType::Int && isColour(arg.info()) && value < 0 &&
        value >= std::numeric_limits<int32_t>::min())
        return value + 4294967296.0;
    return value;
}

std::string withAllowed(const ZrArg& arg, const std::string& problem) {
    return problem + "; allowed: " + arg.info().range.text();
}

}  // namespace

std::string ZrArg::problemWith(double value) const {
    std::string problem = formProblem(*this, value);
    if (problem.empty() && !mInfo.range.allows(asWritten(*this, value)))
        problem = zrNumberText(value) + " is out of range";
    return problem.empty() ? problem : withAllowed(*this, problem);
}

void IZrFilter::resetArgs() {
    for (ZrArg* arg : mArgs) arg->reset();
}

std::string IZrFilter::unknownArgProblem(const ZrFilterArgs& args) const {
    for (const std::string& given : args.names()) {
        bool declared = false;
        for (const ZrArg* arg : mArgs) declared = declared || given == arg->name();
        if (declared) continue;
        std::string taken;
        for (const ZrArg* arg : mArgs) taken += (taken.empty() ? "" : ", ") + std::string(arg->name());
        std::string problem = "unknown argument \"" + given + "\"; " +
                              (taken.empty() ? "it takes none" : "it takes " + taken);
        return name.empty() ? problem : name + ": " + problem;
    }
    return {};
}

std::string IZrFilter::readArgs(const ZrFilterArgs& args) {
    resetArgs();
    std::vector<double> written(mArgs.size());
    for (size_t i = 0; i < mArgs.size(); ++i) {
        ZrArg& arg = *mArgs[i];
        if (!arg.read(args)) continue;
        if (!args.getNumber(arg.name(), written[i])) written[i] = arg.number();
        // Integers read truncated; only their size can be wrong.
        if (arg.type() == ZrArgType::Int && std::isfinite(written[i]))
            written[i] = std::trunc(written[i]);
    }
    auto refuse = [this](std::string problem) {
        resetArgs();
        return problem;
    };
    // Form first: the filter's own rules then see only finite, whole values.
    for (size_t i = 0; i < mArgs.size(); ++i) {
        if (!mArgs[i]->given()) continue;
        std::string problem = formProblem(*mArgs[i], written[i]);
        if (!problem.empty())
            return refuse(std::string(mArgs[i]->name()) + " " + withAllowed(*mArgs[i], problem));
    }
    std::string problem = argsProblem();
    if (!problem.empty()) return refuse(problem);
    for (size_t i = 0; i < mArgs.size(); ++i) {
        if (!mArgs[i]->given()) continue;
        std::string outside = mArgs[i]->problemWith(written[i]);
        if (!outside.empty()) return refuse(std::string(mArgs[i]->name()) + " " + outside);
    }
    // A misspelt name would otherwise leave its argument at the default without a word.
    std::string unknown = unknownArgProblem(args);
    if (!unknown.empty()) return refuse(unknown);
    return {};
}

bool IZrFilter::parseArgs(const ZrFilterArgs& args) {
    std::string problem = readArgs(args);
    if (problem.empty()) return true;
    zr::logError("%s", problem.c_str());
    return false;
}

ZrSize IZrFilter::outputSize(ZrEnv& env, int src) { return env.renderer.textureSize(src); }

void IZrFilter::print() { zr::logInfo("  unknown"); }

std::string IZrFilter::trackInfo() { return {}; }

void IZrFilter::setupPass(ZrEnv& env, int src, const std::string& program,
                          const std::optional<std::string>& vertexShader) {
    env.renderer.setClearColor(0xFF000000);
    env.renderer.useProgram(program, vertexShader, false);
    env.renderer.bindTexture(src, 0);
    env.renderer.setSizeUniforms(env.renderer.textureSize(src));
}
