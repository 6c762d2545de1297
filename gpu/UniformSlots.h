#pragma once

// Typed names of the shaders' uniform slots, made from the rows of gpu/UniformSlots.inc.
//
// gpu::uniforms::<shader>::<name> is a constant whose type carries the slot's kind and
// component count, so the renderer's set() takes exactly the values the shader reads:
//   renderer.set(gpu::uniforms::adjust::saturation, 1.0f);
//   renderer.set(gpu::uniforms::crop::cropOrigin, x, y);
// The same rows give the shader its "#define name u.floats.x" lines (uniformDefines).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace gpu {

enum class UniformKind { Float, VertexFloat, Int, Vec3, Vec4 };

template <UniformKind Kind, int Components>
struct UniformSlot {
    std::string_view shader;
    std::string_view name;
    int index;
};

// What a slot's components hold on the host.
template <UniformKind Kind>
using UniformValue = std::conditional_t<Kind == UniformKind::Int, int32_t, float>;

using FloatSlot = UniformSlot<UniformKind::Float, 1>;
using VertexFloatSlot = UniformSlot<UniformKind::VertexFloat, 1>;
using IntSlot = UniformSlot<UniformKind::Int, 1>;
using Vec3Slot = UniformSlot<UniformKind::Vec3, 3>;
using Vec4Slot = UniformSlot<UniformKind::Vec4, 4>;

struct UniformSlotRow {
    std::string_view shader;
    std::string_view name;
    UniformKind kind;
    int index;
    int components;
};

namespace uniforms {
#define ZR_UNIFORM(shader, slotName, kind, first, components)                                      \
    namespace shader {                                                                              \
    inline constexpr UniformSlot<UniformKind::kind, components> slotName{#shader, #slotName, first}; \
    }
#include "gpu/UniformSlots.inc"
#undef ZR_UNIFORM
}  // namespace uniforms

// Every row, in the order of the table.
std::span<const UniformSlotRow> uniformSlotTable();

// The "#define name u.field.xyz" lines of a shader file ("adjust.frag", "scale.vert"): the rows
// of its stem whose kind belongs to its stage. Empty for a shader without rows.
std::string uniformDefines(std::string_view shaderFile);

}  // namespace gpu
