// Prepended to every program after "#version 330 core".
//
// The uniform block: the renderer's 96 bytes, std140, binding 0. Each program names the slots it
// reads with #define lines at its top (for example "#define amount u.floats.x"), so that the
// meaning of a slot is written in one place next to the code that uses it.
layout(std140) uniform Uniforms {
    vec2 size;      // width, height of the input in pixels (filter passes)
    vec4 floats;    // float uniforms 0..3
    vec4 vfloats;   // vertex float uniforms 0..3
    ivec4 ints;     // int uniforms 0..3
    vec3 value3;    // vec3 uniform (fvec3 on the renderer's side; fvecN are reserved words in GLSL)
    vec4 value4;    // vec4 / colour uniform (fvec4), (R, G, B, A) in 0..1
} u;
