// Colour-cube look: the 9 x 9 x 9 table interpolated trilinearly at the pixel's colour, mixed
// with the original by val. The interpolation is the thumbnails' integer arithmetic (weights in
// hundredths, each step truncated) on the eight surrounding grid points, so that the preview
// and the thumbnails of a look agree; the filtering units' own weights would differ by a level
// or more.

uniform sampler3D tex1;

// Grid point (red, green, blue) in bytes 0..255.
vec3 gridPoint(ivec3 p) { return floor(texelFetch(tex1, p, 0).rgb * 255.0 + 0.5); }

vec3 lerp100(vec3 low, vec3 high, float weight) { return floor((low * (100.0 - weight) + high * weight) / 100.0 + 1e-3); }

vec4 cubeColor(vec4 c, vec2 uv) {
    vec3 bytes = floor(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5);
    vec3 scaled = min(bytes * 8.0 / 255.0, vec3(7.999));
    ivec3 i = ivec3(scaled);
    vec3 w = floor((scaled - floor(scaled)) * 100.0);
    // Red first, then green, then blue: the thumbnails' order of interpolation.
    vec3 g00 = lerp100(gridPoint(i), gridPoint(i + ivec3(1, 0, 0)), w.r);
    vec3 g10 = lerp100(gridPoint(i + ivec3(0, 1, 0)), gridPoint(i + ivec3(1, 1, 0)), w.r);
    vec3 g01 = lerp100(gridPoint(i + ivec3(0, 0, 1)), gridPoint(i + ivec3(1, 0, 1)), w.r);
    vec3 g11 = lerp100(gridPoint(i + ivec3(0, 1, 1)), gridPoint(i + ivec3(1, 1, 1)), w.r);
    vec3 b0 = lerp100(g00, g10, w.g);
    vec3 b1 = lerp100(g01, g11, w.g);
    vec3 graded = lerp100(b0, b1, w.b) / 255.0;
    return vec4(mix(c.rgb, graded, val), c.a);
}

void main() { fragColor = cubeColor(texture(tex0, vTexCoord), vTexCoord); }
