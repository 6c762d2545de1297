// Unsharp mask with threshold: src + amount * (src - blurred) on every channel whose
// difference from the blurred texture 1 exceeds thres. Texture 1 is the blur at its working
// size, enlarged here by the bilinear sampling itself: the image spans the part coverage (0..1
// of texture 1 on each axis) of it, as in the blur's own enlargement.

uniform sampler2D tex1;

vec4 usmColor(vec4 c, vec2 uv) {
    vec3 detail = c.rgb - texture(tex1, uv * coverage).rgb;
    vec3 keep = step(vec3(thres), abs(detail)) * step(vec3(1e-6), abs(detail));
    return vec4(clamp(c.rgb + amount * detail * keep, 0.0, 1.0), c.a);
}

void main() { fragColor = usmColor(texture(tex0, vTexCoord), vTexCoord); }
