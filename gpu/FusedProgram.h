#pragma once

// Fused programs: several per-pixel programs composed into one fragment program at run time,
// so that a run of such filters costs one full-size pass instead of one each (on a software
// rasteriser the pass, not its arithmetic, is the cost).
//
// A fusable program "p" exposes its work in shaders/p.frag as a function of the colour and the
// texture coordinate of the pixel, which its own main calls:
//
//     vec4 pColor(vec4 c, vec2 uv) { ... }
//     void main() { fragColor = pColor(texture(tex0, vTexCoord), vTexCoord); }
//
// It reads nothing of the input but c (no other texel of tex0), and its own lookup texture, if
// any, as tex1. The composed source holds each distinct program's file once, unchanged, between
// #define lines that point its uniform block `u` at its stage's block of an array
// (shaders/fused_common.glsl), its tex1 at its stage's texture unit (Renderer::fusedTextureUnit)
// and its main aside; a generated main calls the functions in order, storing each result as an
// 8-bit target would, so that the pass gives the bytes the separate passes give.
//
// A program that samples a texture of its own may appear once per fused program (its one
// sampler serves one stage); one without may repeat, each stage reading its own block.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gpu::FusedProgram {

// "<program>Color": the function a fusable program's file exposes.
std::string stageFunction(std::string_view program);
// Whether the program's file exposes its stage function, so that it may share a fused pass.
bool exposesStageFunction(std::string_view program);
// Whether the program's file declares a sampler besides the input (a look table, noise).
bool samplesOwnTexture(std::string_view program);
// Whether these programs, in order, may form one fused program: 1 to Renderer::kMaxFusedStages,
// and no program that samples its own texture twice.
bool canCompose(const std::vector<std::string>& programs);

// The fragment source of the fused program after the shared headers (common.glsl and
// fragment_common.glsl), its entry function named entryName. None, with the reason in error,
// when a program is missing, does not expose its function, or the list cannot be composed.
std::optional<std::string> fragmentSource(const std::vector<std::string>& programs, std::string_view entryName,
                                          std::string& error);

}  // namespace gpu::FusedProgram
