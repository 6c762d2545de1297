#pragma once

// The shader program library: the sources of shaders/ compiled into the binary, looked up by
// file name. Program "p" is "p.frag", vertex shader "v" is "v.vert", shared headers are ".glsl".
//
// A program may take a constant: "p@n" is the program of "p.frag" with the line
// "#define ZR_PROGRAM_CONSTANT n" (n decimal digits) before its text, for a count that a loop of
// it runs to. The compiler unrolls such a loop; llvmpipe runs one whose length is a uniform as a
// masked loop, which cost the blur's passes a sixth more.
//
// Sources added at run time (a tool trying a program of its own, a test with a program made to
// fail) take precedence over the embedded ones of the same name.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gpu {

struct ShaderSource {
    std::string_view name;
    std::string_view text;
};

namespace ShaderLibrary {

std::optional<std::string> find(std::string_view fileName);
// The file of a program: "p.frag" for "p" and for "p@n".
std::string programFile(std::string_view program);
// "#define ZR_PROGRAM_CONSTANT n\n" for "p@n", empty for "p"; none when what follows '@' is not a
// number of 1 to 9 digits.
std::optional<std::string> programConstantDefine(std::string_view program);
std::optional<std::string> fragmentProgram(std::string_view program);
std::optional<std::string> vertexShader(std::string_view shader);
void addSource(std::string fileName, std::string text);
// The embedded sources, ordered by name.
std::span<const ShaderSource> embedded();

}  // namespace ShaderLibrary

}  // namespace gpu
