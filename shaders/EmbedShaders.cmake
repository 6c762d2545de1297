# Writes OUTPUT, a C++ source holding every shader source of SOURCE_DIR (*.vert, *.frag, *.glsl)
# as a raw string, sorted by file name, for gpu/ShaderLibrary.cpp.
file(GLOB shader_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.vert ${SOURCE_DIR}/*.frag ${SOURCE_DIR}/*.glsl)
list(SORT shader_files)

set(delimiter "zrglsl")
set(entries "")
foreach(name IN LISTS shader_files)
  file(READ ${SOURCE_DIR}/${name} text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} contains the raw string delimiter )${delimiter}\"")
  endif()
  string(APPEND entries "    {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()
list(LENGTH shader_files count)

set(content "// Generated from shaders/ by shaders/EmbedShaders.cmake; edit the shader files instead.
#include <cstddef>

#include \"gpu/ShaderLibrary.h\"

namespace gpu::detail {

extern const ShaderSource kEmbeddedShaders[];
extern const size_t kEmbeddedShaderCount;

const ShaderSource kEmbeddedShaders[] = {
${entries}};
const size_t kEmbeddedShaderCount = ${count};

}  // namespace gpu::detail
")

# Rewriting an unchanged file would rebuild the engine for nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${content}")
