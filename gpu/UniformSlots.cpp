/*
 * Builds a table of named uniform slots from UniformSlots.inc, checks it at compile time and turns
 * it into GLSL defines. uniformDefines picks the rows that belong to one shader file, and
 * reference writes the expression each name stands for, so the shader can use the name in place of
 * a part of the uniform block.
 */
#include "gpu/UniformSlots.h"

namespace gpu {
namespace {

constexpr UniformSlotRow kRows[] = {
#define ZR_UNIFORM(shader, slotName, kind, first, components) \
    {#shader, #slotName, UniformKind::kind, first, components},
#include "gpu/UniformSlots.inc"
#undef ZR_UNIFORM
};

constexpr int capacity(UniformKind kind) { return kind == UniformKind::Vec3 ? 3 : 4; }

constexpr bool insideTheBlock() {
    for (const UniformSlotRow& row : kRows) {
        bool whole = row.kind == UniformKind::Vec3 || row.kind == UniformKind::Vec4;
        // Vec3 and Vec4 rows must cover their member whole from index 0, while the other kinds may
        // take part of four components. Index 2 with 2 components fits; index 3 with 2 reaches 5
        // and fails.
        if (whole ? row.index != 0 || row.components != capacity(row.kind)
                  : row.index < 0 || row.components < 1 || row.index + row.components > capacity(row.kind))
            return false;
    }
    return true;
}
static_assert(insideTheBlock(), "a uniform slot reaches outside its member of the uniform block");

// The block member of a kind as common.glsl declares it.
std::string_view blockField(UniformKind kind) {
    switch (kind) {
    case UniformKind::Float:
        return "floats";
    case UniformKind::VertexFloat:
        return "vfloats";
    case UniformKind::Int:
        return "ints";
    case UniformKind::Vec3:
        return "value3";
    case UniformKind::Vec4:
        return "value4";
    }
    return "floats";
}

std::string reference(const UniformSlotRow& row) {
    std::string text = "u." + std::string(blockField(row.kind));
    if (row.kind == UniformKind::Vec3 || row.kind == UniformKind::Vec4) return text;
    constexpr std::string_view components = "xyzw";
    // A Float row with index 1 and 2 components gives u.floats.yz.
    return text + "." + std::string(components.substr(static_cast<size_t>(row.index), static_cast<size_t>(row.components)));
}

}  // namespace

std::span<const UniformSlotRow> uniformSlotTable() { return kRows; }

std::string uniformDefines(std::string_view shaderFile) {
    size_t dot = shaderFile.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string_view stem = shaderFile.substr(0, dot);
    bool vertexStage = shaderFile.substr(dot) == ".vert";
    std::string lines;
    for (const UniformSlotRow& row : kRows) {
        // A .vert file gets only the VertexFloat rows of its stem, and a file with another
        // extension gets only the remaining kinds.
        if (row.shader != stem || (row.kind == UniformKind::VertexFloat) != vertexStage) continue;
        lines += "#define " + std::string(row.name) + " " + reference(row) + "\n";
    }
    return lines;
}

}  // namespace gpu
