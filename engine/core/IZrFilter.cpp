#include "engine/core/IZrFilter.h"

#include "base/ZrLog.h"

ZrArg::ZrArg(IZrFilter& owner, const char* name, ZrArgType type, double defaultValue)
    : mName(name), mType(type), mDefault(defaultValue) {
    owner.mArgs.push_back(this);
}

void IZrFilter::resetArgs() {
    for (ZrArg* arg : mArgs) arg->reset();
}

bool IZrFilter::parseArgs(const ZrFilterArgs& args) {
    resetArgs();
    for (ZrArg* arg : mArgs) arg->read(args);
    return validateArgs();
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
