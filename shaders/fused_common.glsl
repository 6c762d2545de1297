// Prepended to a fused program (gpu/FusedProgram.h) after fragment_common.glsl and the line
// "#define ZR_FUSED_STAGES n". Every stage has a uniform block of its own, laid out as the one
// of common.glsl (96 bytes, std140), in one array at binding 0; `u` names the block of the
// stage that runs, so the stage files read their slots unchanged.
struct ZrStageBlock {
    vec2 size;
    vec4 floats;
    vec4 vfloats;
    ivec4 ints;
    vec3 value3;
    vec4 value4;
};
layout(std140) uniform ZrStageUniforms {
    ZrStageBlock stages[ZR_FUSED_STAGES];
} zrFused;
// Set by the generated main before each stage's function; constant there once inlined.
int zrStage = 0;
#define u zrFused.stages[zrStage]

// A stage's result as its own pass would have stored it in the 8-bit target (clamped, rounded
// to the nearest level, halves to even as the rasteriser's conversion does), so that the next
// stage sees the same bytes as after separate passes: a level's difference in a stage's input
// comes out larger after a gain, a contrast or a look's table.
vec4 zrStoredColor(vec4 c) { return roundEven(clamp(c, 0.0, 1.0) * 255.0) / 255.0; }
