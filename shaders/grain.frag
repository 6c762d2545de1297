// Film grain: monochrome noise from the noise texture, strongest in the mid tones, amount val.

uniform sampler2D tex1;

void main() {
    ivec2 pixel = ivec2(vTexCoord * u.size);
    float n = texelFetch(tex1, pixel % 1280, 0).r - 0.5;
    vec4 c = texture(tex0, vTexCoord);
    float l = zrLuma(c.rgb);
    float midtones = 0.35 + 2.6 * l * (1.0 - l);
    fragColor = vec4(clamp(c.rgb + n * 0.45 * val * midtones, 0.0, 1.0), c.a);
}
