// Film grain: monochrome noise from the noise texture, strongest in the mid tones, amount val.

uniform sampler2D tex1;

vec4 grainColor(vec4 c, vec2 uv) {
    ivec2 pixel = ivec2(uv * u.size);
    float n = texelFetch(tex1, pixel % 1280, 0).r - 0.5;
    float l = zrLuma(c.rgb);
    float midtones = 0.35 + 2.6 * l * (1.0 - l);
    return vec4(clamp(c.rgb + n * 0.45 * val * midtones, 0.0, 1.0), c.a);
}

void main() { fragColor = grainColor(texture(tex0, vTexCoord), vTexCoord); }
