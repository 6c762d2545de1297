#pragma once

// A filter that works pixel by pixel: its result at a pixel depends only on the input colour
// at that pixel, the pixel's position, its uniforms and a lookup texture of its own. The
// stack render runs consecutive ones as one pass of a program composed of their programs
// (engine/render/ZrFusedPass.h); alone, each runs its pass as any filter:
//
//     setupPass(env, src, *pixelProgram());
//     setPixelUniforms(env);
//     env.renderer.renderToTexture(dst, false);
//     releasePixelTextures(env);
//
// Its program's shader file exposes the per-pixel work as a function (gpu/FusedProgram.h).

#include <optional>
#include <string>

#include "engine/core/ZrEnv.h"

class ZrPixelFilter {
public:
    // The program of the pass with the current arguments; none when they make the pass other
    // than per-pixel (an unknown look renders a copy, an effect may move pixels).
    virtual std::optional<std::string> pixelProgram() const = 0;
    // Once the program, or the filter's stage of a fused one, is selected with the input bound
    // as texture 0 and the size uniforms set: the program's uniforms, and its own texture made
    // and bound as texture 1. That texture lives until releasePixelTextures.
    virtual void setPixelUniforms(ZrEnv& env) = 0;
    virtual void releasePixelTextures(ZrEnv&) {}
    // A filter whose texture is made from its whole input (the unsharp mask's blur) makes it
    // here, before the pass's program is selected, since making it runs passes of its own; it
    // then runs only as the first stage of a fused pass, whose input is a texture.
    virtual bool preparesFromInput() const { return false; }
    virtual void preparePixelTextures(ZrEnv&, int /*src*/) {}

protected:
    ~ZrPixelFilter() = default;
};
