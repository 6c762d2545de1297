// Prepended to every fragment program after common.glsl. Texture slot n is the sampler "texN";
// a program that reads slot 1 or more declares that sampler itself (sampler2D or sampler3D).
// Colours are true R, G, B, A: the renderer swaps the stored B, G, R, A bytes on sampling and
// on read-back. vTexCoord has v = 0 at the image's top row.
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D tex0;
