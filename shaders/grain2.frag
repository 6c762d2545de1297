// Coarse colour grain: clumped noise (two-pixel grains, a channel each) over a slightly faded,
// desaturated image, like fast colour film; amount val.

uniform sampler2D tex1;

void main() {
    ivec2 pixel = ivec2(vTexCoord * u.size);
    ivec2 grain = pixel / 2;
    vec3 n = (texelFetch(tex1, grain % 1280, 0).rgb + texelFetch(tex1, (pixel + 640) % 1280, 0).rgb) * 0.5 - 0.5;
    vec4 c = texture(tex0, vTexCoord);
    vec3 faded = mix(vec3(zrLuma(c.rgb)), c.rgb, 1.0 - 0.3 * val) * (1.0 - 0.12 * val) + 0.06 * val;
    fragColor = vec4(clamp(faded + n * 0.5 * val, 0.0, 1.0), c.a);
}
