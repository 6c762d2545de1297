// Prepended to every program after "#version 330 core".
//
// The uniform block: the renderer's 96 bytes, std140, binding 0. The names a shader reads its
// slots by (for example "amount" for u.floats.x) are rows of gpu/UniformSlots.inc; the renderer
// puts their #define lines before the shader's own text, and the host sets the same names.
layout(std140) uniform Uniforms {
    vec2 size;      // width, height of the input in pixels (filter passes)
    vec4 floats;    // float uniforms 0..3
    vec4 vfloats;   // vertex float uniforms 0..3
    ivec4 ints;     // int uniforms 0..3
    vec3 value3;    // vec3 uniform (fvec3 on the renderer's side; fvecN are reserved words in GLSL)
    vec4 value4;    // vec4 / colour uniform (fvec4), (R, G, B, A) in 0..1
} u;
