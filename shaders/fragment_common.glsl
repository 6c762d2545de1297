// Prepended to every fragment program after common.glsl. Texture slot n is the sampler "texN";
// a program that reads slot 1 or more declares that sampler itself (sampler2D or sampler3D).
// Colours are true R, G, B, A: the renderer swaps the stored B, G, R, A bytes on sampling and
// on read-back. vTexCoord has v = 0 at the image's top row. A program that works pixel by pixel
// exposes that work as vec4 <name>Color(vec4 c, vec2 uv), called by its main, so that it can
// share a fused pass with its neighbours (gpu/FusedProgram.h).
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D tex0;

// Helpers of the tone programs, prefixed so that they never clash with a program's own names.
// Rec. 709 luma of a colour.
float zrLuma(vec3 rgb) { return dot(rgb, vec3(0.2126, 0.7152, 0.0722)); }
// The sRGB transfer function: encoded 0..1 values to linear light and back.
vec3 zrToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 zrToSrgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
// The temperature factors of 6500 K: white balance factors are divided by these, so that the
// neutral setting leaves colours unchanged.
const vec3 zrNeutralWhite = vec3(1.0, 0.996510, 0.980556);
