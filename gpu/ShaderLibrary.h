#pragma once

// The shader program library: the sources of shaders/ compiled into the binary, looked up by
// file name. Program "p" is "p.frag", vertex shader "v" is "v.vert", shared headers are ".glsl".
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
std::optional<std::string> fragmentProgram(std::string_view program);
std::optional<std::string> vertexShader(std::string_view shader);
void addSource(std::string fileName, std::string text);
// The embedded sources, ordered by name.
std::span<const ShaderSource> embedded();

}  // namespace ShaderLibrary

}  // namespace gpu
